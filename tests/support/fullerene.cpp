// Truncated icosahedron from the icosahedron: every directed edge u->v of the
// icosahedron becomes a vertex near u; it is bonded to v->u across the old
// edge and to u->w for the two common neighbours w of u and v (its pentagon).
#include "support/fullerene.h"

#include <array>
#include <cmath>
#include <map>

namespace dravin_test {

std::vector<std::pair<int, int>> fullereneEdges() {
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<std::array<double, 3>> ico;
  for (double s1 : {-1.0, 1.0}) {
    for (double s2 : {-1.0, 1.0}) {
      ico.push_back({0.0, s1, s2 * phi});
      ico.push_back({s1, s2 * phi, 0.0});
      ico.push_back({s2 * phi, 0.0, s1});
    }
  }
  auto adjacent = [&](int u, int v) {
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) d2 += (ico[u][k] - ico[v][k]) * (ico[u][k] - ico[v][k]);
    return std::fabs(d2 - 4.0) < 1e-9;
  };
  std::map<std::pair<int, int>, int> vertex;
  for (int u = 0; u < 12; ++u) {
    for (int v = 0; v < 12; ++v) {
      if (u != v && adjacent(u, v)) {
        const int id = static_cast<int>(vertex.size());
        vertex[{u, v}] = id;
      }
    }
  }
  std::vector<std::pair<int, int>> edges;
  for (const auto& [key, id] : vertex) {
    const int other = vertex.at({key.second, key.first});
    if (id < other) edges.push_back({id, other});
  }
  for (const auto& [key, id] : vertex) {
    const auto [u, v] = key;
    for (int w = 0; w < 12; ++w) {
      if (w == u || w == v || !adjacent(u, w) || !adjacent(v, w)) continue;
      const int other = vertex.at({u, w});
      if (id < other) edges.push_back({id, other});
    }
  }
  return edges;
}

int addFullerene(CTBuilder& builder) {
  int first = 0;
  for (int i = 0; i < 60; ++i) {
    const int n = builder.atom(6);
    if (i == 0) first = n;
  }
  const std::vector<std::pair<int, int>> edges = fullereneEdges();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    builder.bond(first + edges[i].first, first + edges[i].second, i < 30 ? 2 : 1);
  }
  return first;
}

}  // namespace dravin_test
