// Module-wide state of geometry optimisation: the message switches and work
// settings of the force field, the minimisers and the crowded-atom refinement.
#pragma once

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Crowded-atom refinement (refine.cpp, torsion_opt.cpp). Defined in
// optimize/state.cpp. No result depends on these switches.

/// Refinement information: bond descriptors, crowded pairs, the systems that
/// are rotated, conformer counts and the torsion-optimisation energies.
/// Default 0.
extern int refine_info;
/// Refinement debug logging: every conformer energy and the one taken.
/// Default 0.
extern int refine_debug;

// ---------------------------------------------------------------------------

/// Restores every switch and setting of the module to its default.
void resetOptimizeState();

}  // namespace Dravin::Implementation
