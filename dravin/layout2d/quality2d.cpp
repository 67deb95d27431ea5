// Close contacts, crossings and bond-length spread of a 2D drawing.
#include "dravin/layout2d/quality2d.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dravin/layout2d/geom2d.h"

namespace Dravin::Implementation {
// Each pointer addresses an (x, y) pair; segments_cross is run with a 1e-9 tolerance and touching
// counts as an intersection.
bool segmentsIntersect(const double* p1, const double* p2, const double* q1, const double* q2) {
  return segments_cross({p1[0], p1[1]}, {p2[0], p2[1]}, {q1[0], q1[1]}, {q2[0], q2[1]}, 1e-9,
                        Touching::kCounts);
}

Layout2DQuality measureLayout2D(const _CT* ct, const double* xy, double reference_bond,
                                double close_fraction) {
  Layout2DQuality q;
  const int n = ct->nAtoms;
  q.atoms = n;
  std::vector<std::pair<int, int>> bonds;
  // Each bond is collected once, from its lower-numbered end; neighbour entries outside a+1..n are
  // skipped.
  for (int a = 1; a <= n; ++a) {
    const CTAtom& atom = atomOf(ct, a);
    for (int k = 0; k < kMaxNeighbours; ++k)
      if (atom.nbr[k] > a && atom.nbr[k] <= n) bonds.push_back({a, atom.nbr[k]});
  }
  q.bonds = static_cast<int>(bonds.size());
  // Atom a (1-based) has its x at xy[2(a-1)] and its y right after it.
  auto at = [&](int a) { return xy + 2 * (a - 1); };
  auto distance = [&](int a, int b) {
    return std::hypot(at(a)[0] - at(b)[0], at(a)[1] - at(b)[1]);
  };
  std::vector<double> lengths;
  for (const auto& [a, b] : bonds) lengths.push_back(distance(a, b));
  double unit = reference_bond;
  // Without a positive reference the median bond length is the unit, e.g. lengths 1.4, 1.5, 1.6
  // pick index 1, giving 1.5; a zero median or no bonds gives 1.
  if (unit <= 0) {
    unit = 1.0;
    if (!lengths.empty()) {
      std::vector<double> sorted(lengths);
      std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                       sorted.end());
      unit = sorted[sorted.size() / 2] > 0 ? sorted[sorted.size() / 2] : 1.0;
    }
  }
  if (!lengths.empty()) {
    double sum = 0.0, sum2 = 0.0;
    q.minBond = q.maxBond = lengths[0] / unit;
    for (double l : lengths) {
      const double r = l / unit;
      sum += r;
      sum2 += r * r;
      q.minBond = std::min(q.minBond, r);
      q.maxBond = std::max(q.maxBond, r);
    }
    q.meanBond = sum / static_cast<double>(lengths.size());
    // Population standard deviation as the mean of squares minus the squared mean, clamped at 0
    // against small negative rounding results.
    q.sdBond = std::sqrt(
        std::max(0.0, sum2 / static_cast<double>(lengths.size()) - q.meanBond * q.meanBond));
  }
  // The flag makes the first pair set minDistance; with fewer than two atoms it stays 0.
  bool first = true;
  for (int a = 1; a <= n; ++a) {
    for (int b = a + 1; b <= n; ++b) {
      const double d = distance(a, b) / unit;
      if (first || d < q.minDistance) q.minDistance = d;
      first = false;
      bool is_bond = false;
      const CTAtom& atom = atomOf(ct, a);
      // Bonded pairs, found in a's neighbour slots, never count as close pairs, however near they
      // are.
      for (int k = 0; k < kMaxNeighbours; ++k)
        if (atom.nbr[k] == b) is_bond = true;
      if (!is_bond && d < close_fraction) ++q.closePairs;
    }
  }
  // Quadratic over bonds; bonds sharing an atom always meet there, so they are skipped.
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    for (std::size_t j = i + 1; j < bonds.size(); ++j) {
      const auto [a1, b1] = bonds[i];
      const auto [a2, b2] = bonds[j];
      if (a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2) continue;
      if (segmentsIntersect(at(a1), at(b1), at(a2), at(b2))) ++q.crossings;
    }
  }
  return q;
}

}  // namespace Dravin::Implementation
