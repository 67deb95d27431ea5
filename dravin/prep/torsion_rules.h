// Rules shared by the start torsions of the torsion-angle list and the
// extended chain torsions: the double-bond configuration of a quadruple and
// the start torsion of a trigonal-tetrahedral bond.
#pragma once

#include <optional>

#include "dravin/data/torsionlib.h"

namespace Dravin::Implementation {

/// Configuration of the ends a (on axis atom i) and b (on axis atom j) of a
/// double bond or cumulene, whose path runs i, axis_i, ..., axis_j, j: +1 cis,
/// -1 trans, 0 when no bond of the path carries a cis/trans descriptor. The
/// descriptor refers to the lowest-numbered substituent at each end; another
/// end atom flips it.
int cisTransSense(int a, int i, int axis_i, int axis_j, int j, int b);

/// Start torsion a-i-j-b (radians) of a bond between a trigonal atom s with
/// fewer than four neighbours (end f) and a tetrahedral atom t (end e): with
/// e a hydrogen, e anti to f; otherwise the first hydrogen of t eclipsed
/// with f; both turned by 180 degrees when s has a third substituent on a
/// plain single bond (class 14 or below, and not an unclassified double
/// bond). 150 degrees when t carries no explicit hydrogen. Nothing for other
/// bonds.
std::optional<double> trigonalTetrahedralStart(int a, int i, int j, int b);

/// putlack: counts `type` in lackingTaTypes, adding it when new; a list
/// already holding kMaxLackingTaTypes types refuses a new one with "ERROR
/// putlack(): Can't insert new node".
void putlack(const struct TATYPE& type);

}  // namespace Dravin::Implementation
