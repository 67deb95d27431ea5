// ringfrag: conformers of one small-ring system (rings of at most nine
// members) from the ring templates: ring records and constraints on a copy of
// the system, the symbolic search with rising tolerance, and the 3D build of
// the cheapest symbolic conformers.
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

namespace {

/// Holds currentCT while ringfrag works on a copy, and makes it current
/// again (bond and ring lists rebuilt) when it goes, freeing the copy.
class CurrentCTSwap {
 public:
  explicit CurrentCTSwap(_CT* copy) : original_(currentCT), copy_(copy) { currentCT = copy_; }
  _CT* original() const { return original_; }
  ~CurrentCTSwap() {
    currentCT = original_;
    freeCT(copy_);
    buildBondList();
    perceiveRings(1);
  }
  CurrentCTSwap(const CurrentCTSwap&) = delete;
  CurrentCTSwap& operator=(const CurrentCTSwap&) = delete;

 private:
  _CT* original_;
  _CT* copy_;
};

}  // namespace

int ringfrag([[maybe_unused]] int withHistory) {
  if (ringTrace) message("\nINFORMATION ringfrag(): Starting with a small ring system\n");
  if (currentCT == nullptr || currentCT->nAtoms == 0) {
    message("\nERROR ringfrag(): No atoms.\n");
    return 0;
  }
  buildBondList();
  perceiveRings(1);
  if (nRings == 0) {
    message("\nERROR ringfrag(): No rings.\n");
    return 0;
  }
  for (int r = 1; r <= nRings; ++r) {
    if (ringSize(r) > kMaxTemplateRingSize) {
      message("\nERROR ringfrag(): Fragment containes ring(s) > %d\n", kMaxTemplateRingSize);
      return 0;
    }
  }
  int built = 0;
  {
    CurrentCTSwap swap(duplicateCT(currentCT));
    _CT* copy = currentCT;
    // Completion refills implicit hydrogens from the standard valences; a CT
    // that does not ask for it keeps its hydrogen counts.
    if (copy->fillHydrogens == 1) completeCT(copy);
    buildBondList();
    perceiveRings(1);
    if (prepare_ring_records() && symbolic_search() > 0) {
      if (ringTrace) trace_symbolic_conformers();
      // The built conformers are kept in the atom order of the CT the
      // caller holds (the copy has the same order).
      built = getconf(swap.original(), multiConf);
    }
    releaseRingSearch();
  }
  return built;
}

}  // namespace Dravin::Implementation
