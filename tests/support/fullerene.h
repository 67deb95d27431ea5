// Buckminsterfullerene for tests and benchmarks: the truncated icosahedron's
// 60 vertices and 90 edges, and a Kekulé C60 built on them.
#pragma once

#include <utility>
#include <vector>

#include "support/ct_builder.h"

namespace dravin_test {

/// The 90 edges of the truncated icosahedron over vertices 0..59; the first
/// 30 are the hexagon-hexagon edges, which form a perfect matching.
std::vector<std::pair<int, int>> fullereneEdges();

/// Adds C60 to `builder` with the hexagon-hexagon bonds double and the
/// pentagon bonds single (the Kekulé structure of highest symmetry); returns
/// the number of the first of its 60 atoms.
int addFullerene(CTBuilder& builder);

}  // namespace dravin_test
