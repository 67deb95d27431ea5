// libFuzzer target for the SMILES reader: any byte string must end in a
// parsed, internally consistent connection table or in a failure with a
// reason, never in a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dravin/ct/ct.h"
#include "dravin/rwbuff/rsmiles.h"

namespace {

using namespace Dravin::Implementation;

[[noreturn]] void broken(const char* what) {
  __builtin_printf("inconsistent connection table: %s\n", what);
  std::abort();
}

// The invariants every builder must leave behind: numbered atoms, bonds on
// both ends with equal order and flags, no ring-closure placeholders, and
// fragments that tile 1..nAtoms with every bond inside its fragment.
void check_consistent(const _CT* ct) {
  if (ct->nFragments < 1) broken("no fragments");
  int expected_first = 1;
  for (int f = 0; f < ct->nFragments; ++f) {
    if (ct->fragmentFirst[f] != expected_first) broken("fragments do not tile");
    if (ct->fragmentLast[f] < ct->fragmentFirst[f]) broken("empty fragment");
    for (int n = ct->fragmentFirst[f]; n <= ct->fragmentLast[f]; ++n) {
      const CTAtom& a = atomOf(ct, n);
      if (a.number != n) broken("atom number");
      bool ended = false;
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int m = a.nbr[k];
        if (m == 0) {
          ended = true;
          continue;
        }
        if (ended) broken("neighbour after the end of the list");
        if (m < ct->fragmentFirst[f] || m > ct->fragmentLast[f] || m == n)
          broken("neighbour range");
        const int back = neighbourPlace(ct, m, n);
        if (back < 0) broken("one-sided bond");
        const CTAtom& b = atomOf(ct, m);
        if (b.bondOrder[back] != a.bondOrder[k]) broken("bond order differs at the two ends");
        if (b.bondFlags[back] != a.bondFlags[k]) broken("bond flags differ at the two ends");
        if (a.bondOrder[k] < 1 || a.bondOrder[k] > 3) broken("bond order");
      }
      if (a.nHydrogens < 0 || a.freeElectrons < 0) broken("negative count");
    }
    expected_first = ct->fragmentLast[f] + 1;
  }
  if (expected_first != ct->nAtoms + 1) broken("fragments do not cover the atoms");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (smilesct(text.c_str()) == 2) {
    if (currentCT == nullptr || currentCT->nAtoms < 1) broken("success without atoms");
    check_consistent(currentCT);
    makeHydrogensExplicit();
    check_consistent(currentCT);
  } else if (smilesErrorReason.empty()) {
    broken("failure without a reason");
  }
  discardPendingLabels(1);
  releaseCurrentCT();
  resetSmilesState();
  return 0;
}
