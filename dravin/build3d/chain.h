// Chain building from internal coordinates: Cartesian coordinates of the
// current CT from its bond lengths, bond angles, torsion angles and stereo
// signs (inttocar), and the reverse measurement (cartoint).
#pragma once

#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

/// inttocar: builds coords3D for currentCT from the internal-coordinate
/// tables (target bond lengths `workLength`, target angles `angle`, torsions
/// through getta's working copies, the stereo sign table).
///
/// Unseeded (`seed` null, smaller than 3 atoms, or coords3D absent): any old
/// coords3D is freed and a new one allocated; one atom goes to the origin,
/// two atoms to the origin and (0, d, 0); with more atoms a start triple
/// a-centre-c is laid in the xy plane and turned by 1 degree about the axis
/// through (0.5, 0.5, 0.5) and (2.1, 3.3, 4.5).
/// Seeded: coords3D holds the coordinates of the seed CT's atoms in seed
/// order; every current atom with the `number` of a seed atom keeps those
/// coordinates exactly, and the seed's array is replaced by one for
/// currentCT.
/// Then growth passes place every atom bonded to a placed one (torsion,
/// two-angle or linear construction) until a pass places none. atomWord6
/// of every atom ends as its placement order (0 = not placed).
/// Returns 1 when every atom is placed. Fails with 0 and "ERROR inttocar():
/// No appropriate start triple found" (coords3D then allocated but
/// incomplete) or "ERROR inttocar(): Can't process atom n" (n the first
/// unplaced atom's number). No coordinate written is ever NaN or infinite;
/// unplaced atoms stay at the origin.
/// Requires the preparation tables (geometry types, bond-length and angle
/// tables, torsion list, stereo sign table) of currentCT.
[[nodiscard]] int inttocar(const _CT* seed);

/// cartoint: measures coords3D of currentCT into the internal-coordinate
/// tables: every bond length (`workLength`), every bond angle (`angle`),
/// then with `withAngles` optang() on every atom, then for every bond whose
/// atoms both have more than one neighbour the torsion through the
/// neighbours that make the smallest angle with the bond (across linear
/// segments by lintrip), stored in the bond's torsion-list entries (value
/// and working copy) converted to each entry's reference atoms.
void cartoint(int withAngles);

/// store_torsion: writes the torsion x-i-j-y (radians; x a neighbour of i,
/// y a neighbour of j) into every torsion-list entry of bond i-j (value and
/// working copy), each converted to the entry's own reference atoms by the
/// substituent offsets about i and j, so that getta(x, i, j, y, ...) gives
/// it back. The conversion cartoint uses for measured torsions. Returns the
/// number of entries written (0 when the bond has none).
int store_torsion(int x, int i, int j, int y, double torsion);

}  // namespace Dravin::Implementation
