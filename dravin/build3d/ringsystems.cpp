// Ring systems of the molecule being built and their conformer lists.
#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

int buildRingSystems() {
  releaseRingSystems();
  // Ring systems are not built yet: a molecule with any ring cannot be
  // given coordinates, an open-chain molecule has no ring system.
  return nRings > 0 ? 0 : 1;
}

}  // namespace Dravin::Implementation
