// Ring perception: the smallest set of smallest rings of currentCT, published
// as ringList/nRings with ring marks on atoms and bonds, and the ring queries
// of the later preparation stages.
//
// ringList layout (1-based use): element 0 a header count, elements 1..nRings
// the ring sizes, then the members of ring 1, ring 2, ... in ring order.
// Rings are stored in ascending size.
#pragma once

#include <cstdio>

namespace Dravin::Implementation {

// The switches ringMessages and ringTiming are part of the module state in
// ct/ct.h.

/// Rebuilds ringList/nRings and the ring marks of currentCT (atom and bond
/// bit 0x200; marks of a previous perception are cleared first). The fast
/// finder works on the bonds plus joining entries between fragments; when it
/// fails or its rings are not simple cycles of the CT, sssr(prune) takes over.
/// With no bonds ringList stays null and nRings 0.
void perceiveRings(int prune);

/// Path-based fallback finder: the shortest ring through every pair of bonds
/// at every ring atom, ordered by size. With `prune` the set is reduced to the
/// cyclomatic number; a count that still differs is reported (ringMessages)
/// and kept. Writes ringList/nRings but sets no ring marks.
void sssr(int prune);

/// Size of ring r (1-based).
int ringSize(int r);
/// Members of ring r (1-based ring number), ringSize(r) entries.
const int* ringMembers(int r);

/// Size of the first (so a smallest) ring holding atom n; 0 for a chain atom.
int smallestRingOf(int n);
/// Size of the first ring holding the path a-b (and c, d when non-zero);
/// 0 unless every step is a ring bond.
int ringSizeOfPath(int a, int b, int c = 0, int d = 0);
/// 3 when a and c are bonded, 4 when a neighbour of a other than b is bonded
/// to c, else 0.
int smallRingOfAngle(int a, int b, int c);
/// The ring mark of bond a-b.
bool bondInRing(int a, int b);
/// First ring (1-based) holding atoms a, b and c; 0 when none.
int firstRingWith(int a, int b, int c);

/// Writes the ring table for diagnostics.
void listRings(std::FILE* out);

}  // namespace Dravin::Implementation
