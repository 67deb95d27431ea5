// Aromaticity marks and Hückel (HMO) pi bond orders of currentCT: aromatic and
// antiaromatic rings from ring membership, geometry types and pi-electron
// counts, and per pi system a Hückel calculation whose bond orders give every
// conjugated bond a class (single, delocalised, double).
#pragma once

#include <vector>

#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

/// Resonance structures explored per pi system before the search stops; the
/// pi-electron counts reached by then stand. Shifts that let an atom reach a
/// count it has not reached yet are taken first, so a long system is covered
/// end to end well before the bound.
inline constexpr int kMaxMesomericStructures = 512;

/// initaro: aromaticity perception on currentCT from ringList, geometryType
/// and piElectrons (which must be filled). In this order: six-rings with two
/// ring double bonds and two exocyclic double bonds (quinoid) lose the
/// aromatic marks of their single ring bonds and of those bonds' atoms;
/// five-, six- and seven-rings of C, N, O, S atoms that are all trigonal or
/// carry pi electrons, hold 6 pi electrons and enough double or aromatic ring
/// bonds get the aromatic marks (atomFlags 0x400, bondFlags 0x80 on both
/// sides), repeated until a pass adds none, so fused systems follow ring by
/// ring; closed conjugated ring systems with fewer than two heteroatoms and 8,
/// 12 or 16 pi electrons get the antiaromatic marks (atomFlags 0x1000 and, on
/// their internal ring bonds, bondFlags 0x400). Uses atomWord6 as scratch.
/// Messages (INFORMATION) only when prepMessages is on.
void initaro();

/// hmoboord: pi bond orders of currentCT. Explores the electron arrangements
/// (resonance structures) reachable by shifting lone pairs along alternating
/// paths inside each pi system and records in piFlags which pi-electron
/// counts each atom reaches; then, for every pi system of two or more atoms,
/// builds the Hückel matrix from the HMO atom and bond parameters (with
/// symmetry averaging over the atoms' classes in atomWord9), diagonalises it,
/// fills the orbitals aufbau-wise (degenerate levels half-filled first) and
/// stores the pi bond orders in hmoBondOrder and their classes (10 single,
/// 15 delocalised, 20 double) in bondClass; both are 0 outside pi systems.
/// Lone-pair atoms (O and elements heavier than F) whose bonds all stay at
/// p <= 0.35 get their geometry type recomputed by geomtype. Missing HMO
/// parameters are reported as warnings and replaced by fallback values.
/// Requires the preparation arrays, geometryType, piElectrons and piSystem.
void hmoboord();

/// Aufbau occupation of Hückel levels `x` (n values in descending order, in
/// units of beta): levels closer than 0.001 |x| + 0.0001 to the level above
/// form one degenerate group; going down the groups, each orbital of a group
/// gets one electron before any gets a second, until `electrons` are placed.
/// Writes 0, 1 or 2 per level into `occupation`.
void hmoOccupation(const double* x, int n, int electrons, int* occupation);

/// meso: applies (undo 0) or takes back (undo 1) one lone-pair shift on a
/// scratch CT `ct` with scratch pi counts `pi` (1-based). `path` lists the
/// atoms from the source (a lone-pair atom) to the goal; its bonds alternate
/// single and double, beginning with a single one. Applying turns the odd
/// bonds (first, third, ...) from single to double and the even ones from
/// double to single, moves two free electrons off the source and, when the
/// goal was reached over a double bond, onto the goal; charges follow
/// (source +1, goal -1). The pi counts of source and goal are recomputed
/// (1 with exactly one double or a triple bond, else free electrons capped
/// at 2). Reports "INFORMATION meso(): Equiv. path (source s, goal g): ..."
/// or "INFORMATION meso(): Reset path: source s goal g: ..." when
/// prepMessages is on.
void meso(_CT* ct, int* pi, const std::vector<int>& path, int undo);

}  // namespace Dravin::Implementation
