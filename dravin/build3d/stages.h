// The construction stages the 3D driver calls that live in other files of
// the builder and of the optimiser: chain building from internal
// coordinates, the biphenyl rule, crowded-atom refinement and the quality
// check. Declared here with the signatures the driver relies on.
#pragma once

#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

/// inttocar: Cartesian coordinates (coords3D) of currentCT from its internal
/// coordinates; `seed` null or a CT whose coordinates are in coords3D on
/// entry. 1 when every atom was placed, 0 on failure.
int inttocar(const _CT* seed);

/// cartoint: measures bond lengths, angles and torsions of coords3D into the
/// internal-coordinate tables; with `withAngles` optang() runs on every atom.
void cartoint(int withAngles);

/// biphenyl: twists crowded biaryl bonds of coords3D to at least 40 degrees.
void biphenyl();

/// rrefine: removes crowding by single-bond rotation; 1 when none is left.
int rrefine(int finalOptimisation);

/// quality: 1 when coords3D passes the quality check, 0 when it fails.
int quality(int checkContacts);

}  // namespace Dravin::Implementation
