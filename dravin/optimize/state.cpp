// Definitions of the optimisation module's switches and their reset.
#include "dravin/optimize/state.h"

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Crowded-atom refinement.
int refine_info = 0;
int refine_debug = 0;

namespace {
void reset_refine_state() {
  refine_info = 0;
  refine_debug = 0;
}
}  // namespace

// ---------------------------------------------------------------------------

void resetOptimizeState() {
  reset_refine_state();
}

}  // namespace Dravin::Implementation
