// Completion of a freshly converted CT: bond list, rings, then hydrogens or
// charges from the electron bookkeeping.
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"

namespace Dravin::Implementation {

bool fills_hydrogens(int element) {
  switch (element) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 14:
    case 15:
    case 16:
    case 17:
    case 35:
    case 53:
      return true;
    default:
      return false;
  }
}

int completeCT(_CT* ct) {
  _CT* saved = currentCT;
  currentCT = ct;
  buildBondList();
  perceiveRings(1);
  for (int i = 0; i < ct->nAtoms; ++i) ct->atoms[i].nHydrogens = 0;
  if (ct->fillHydrogens == 1) {
    for (int n = 1; n <= ct->nAtoms; ++n) {
      if (fills_hydrogens(atomOf(ct, n).element)) fillHydrogensOf(n);
    }
    deriveFreeElectrons();
  } else if (ct->fillHydrogens == 0) {
    deriveCharges();
  }
  currentCT = saved;
  return 0;
}

}  // namespace Dravin::Implementation
