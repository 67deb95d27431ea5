// Definitions of the 3D construction's module-wide state.
#include "dravin/build3d/state.h"

namespace Dravin::Implementation {

int nextPlacementOrder = 1;

void resetBuild3DState() {
  nextPlacementOrder = 1;
}

}  // namespace Dravin::Implementation
