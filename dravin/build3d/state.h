// Module-wide state of the 3D construction: the placement-order counter of
// the chain builder.
#pragma once

namespace Dravin::Implementation {

/// The order number the chain builder gives the next atom it places (the
/// value written to atomWord6). inttocar sets it at its start.
extern int nextPlacementOrder;

/// Restores every item above to its initial value.
void resetBuild3DState();

}  // namespace Dravin::Implementation
