// Molecule record <-> core connection table.
#include "cli/formats/ct_convert.h"

#include <cstring>

#include "dravin/misc/misc.h"
#include "dravin/plugin/table_ct.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"

namespace Dravin::Cli {

using namespace Implementation;

namespace {

/// True when atom `end` has a neighbour other than `other` that is no
/// hydrogen.
bool has_heavy_substituent(const _CT* ct, int end, int other) {
  const CTAtom& a = atomOf(ct, end);
  for (int k = 0; k < kMaxNeighbours && a.nbr[k] != 0; ++k) {
    if (a.nbr[k] != other && atomOf(ct, a.nbr[k]).element != 1) return true;
  }
  return false;
}

}  // namespace

bool installMoleculeCT(const Molecule& mol, bool add_hydrogens, std::string& error,
                       std::vector<int>* ct_number) {
  return installTableCT(inspectInputOf(mol, add_hydrogens), error, ct_number);
}

Molecule moleculeFromCT(const _CT* ct, const double* xy, const double* xyz) {
  Molecule mol;
  mol.name = ct->name;
  mol.dimension = xyz != nullptr ? 3 : xy != nullptr ? 2 : 0;
  mol.atoms.resize(static_cast<std::size_t>(ct->nAtoms));
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    MolAtom& m = mol.atoms[static_cast<std::size_t>(n - 1)];
    m.element = a.element;
    m.charge = a.charge;
    m.mass = a.mass;
    m.radical = a.radical != 0 ? 2 : 0;
    m.hydrogens = a.nHydrogens;
    m.added = (a.atomFlags & kAtomAddedHydrogen) != 0;
    // The CT's tetrahedral parity has the meaning of `configuration`.
    if (a.stereoParity == 1 || a.stereoParity == -1) m.configuration = a.stereoParity;
    if (xyz != nullptr) {
      m.x = xyz[3 * (n - 1)];
      m.y = xyz[3 * (n - 1) + 1];
      m.z = xyz[3 * (n - 1) + 2];
    } else if (xy != nullptr) {
      m.x = xy[2 * (n - 1)];
      m.y = xy[2 * (n - 1) + 1];
    }
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = a.nbr[k];
      if (b == 0) break;
      if (b <= n) continue;
      MolBond bond;
      bond.a = n;
      bond.b = b;
      bond.order = a.bondOrder[k];
      // A chain double bond without a cis/trans descriptor whose ends both
      // carry a heavy substituent is drawn "either", so that no reader takes
      // a configuration from the drawing.
      const std::uint32_t flags = a.bondFlags[k];
      if (bond.order == 2 && (flags & (kBondCis | kBondTrans | kBondRing)) == 0 &&
          has_heavy_substituent(ct, n, b) && has_heavy_substituent(ct, b, n)) {
        bond.stereo = 3;
      }
      mol.bonds.push_back(bond);
    }
  }
  return mol;
}

}  // namespace Dravin::Cli
