/*
 * Turns a SMILES text into currentCT with its bond and ring lists. Any earlier molecule is
 * released first, and the new one is released on failure.
 */
#include "support/smiles_ct.h"

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace dravin_test {

bool installSmiles(const char* smiles, bool explicit_h) {
  using namespace Dravin::Implementation;
  MessageCapture quiet;
  Dravin::release_molecule_state();
  // smilesct gives 2 on success. Its reader state is reset whether or not the read succeeded.
  const bool read = smilesct(smiles) == 2;
  resetSmilesState();
  if (!read) {
    Dravin::release_molecule_state();
    return false;
  }
  if (explicit_h) makeHydrogensExplicit();
  if (correct(1) == 0) {
    Dravin::release_molecule_state();
    return false;
  }
  buildBondList();
  perceiveRings(1);
  return true;
}

}  // namespace dravin_test
