// Ring angles that fit a five-ring's template torsions. A puckered ring has
// smaller bond angles than the flat polygon: a five-ring whose angles are all
// held at 108 degrees closes only when it is flat, and the ring builder, which
// keeps the angles and adjusts the torsions, would flatten every envelope.
// (Six- and seven-rings close with their standard angles.)
// Before a conformer is built, each ring's bond angles and torsions are
// brought together: the ring is closed as a chain (bond lengths fixed) while
// the angles stay near their standard values and the torsions near the
// template's, a damped Gauss-Newton least-squares fit (Levenberg-Marquardt;
// Nocedal & Wright, Numerical Optimization, ch. 10). The fitted angles become
// the angle targets of the ring, so the builder closes the ring near the
// template and the clean-up keeps the pucker.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dravin/build3d/placement.h"
#include "dravin/build3d/ringbuild.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/queries.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

namespace {

/// Weight of the closure gap (per Angstrom) against the angle and torsion
/// deviations (per radian): high, so the fitted ring closes.
constexpr double kClosureWeight = 10.0;
/// Weights (per radian, squared in the cost) of an angle's deviation from its
/// standard value and of a torsion's from the template. Angles are stiffer:
/// the fit keeps most of the template's pucker (a five-ring twist of 41
/// degrees keeps about 38) and lowers the angles to about 104 degrees, the
/// values five-rings show in crystal structures.
constexpr double kAngleWeight = 1.0;
constexpr double kTorsionWeight = 0.3;
/// Angle weight at a centre that is not tetrahedral and has no heavy
/// exocyclic neighbour of its own (a fused aromatic atom, whose angles belong
/// to both rings, or a lactam NH): its angles stay.
constexpr double kPlanarAngleWeight = 1.0e4;
/// Angle weight at a trigonal centre with one exocyclic neighbour (a lactam
/// carbonyl carbon, an N-acyl or N-aryl nitrogen): its ring angle may open
/// or close a little, the two exocyclic angles taking up the difference so
/// that the centre stays planar.
constexpr double kTrigonalAngleWeight = 10.0;
/// Standard angle (degrees) at a tetrahedral sulfur or selenium in a
/// five-ring: their long bonds and their lone pairs close the angle to 92-98
/// degrees in thiolanes, 1,3-oxathiolanes, thiazolidines and sulfolanes of
/// crystal structures (against 108 for the flat pentagon the other atoms
/// start from). From 108, the fit would have to close the angle by more than
/// it may, and the ring would stay flat.
constexpr double kHeavyChalcogenAngle = 95.0;
/// Rings whose template torsions all lie below this (degrees) are flat: their
/// standard angles already close them.
constexpr double kFlatTemplate = 5.0;
/// Largest change of a ring angle (degrees) the fit may make; a larger one
/// means the torsions do not describe a ring, and the angles stay.
constexpr double kLargestAngleChange = 12.0;
/// Most ring atoms that are not tetrahedral in a ring whose angles are
/// fitted; with that many, each must carry a heavy exocyclic neighbour.
constexpr int kMostTrigonalAtoms = 2;
constexpr int kIterations = 60;
constexpr double kJacobianStep = 1e-6;
/// Cost below which the fit stops.
constexpr double kConverged = 1e-12;

struct RingFit {
  int n = 0;
  std::vector<double> length;     // bond k: ring atom k to k + 1
  std::vector<double> angle0;     // angle at ring atom k
  std::vector<double> torsion0;   // torsion of bond k (atoms k-1, k, k+1, k+2)
  std::vector<double> stiffness;  // square root of the angle weight at ring atom k

  /// Residuals of variables v (angles then torsions, radians); false when
  /// the chain cannot be built.
  bool residuals(const std::vector<double>& v, std::vector<double>& r) const {
    const double* angle = v.data();
    const double* torsion = v.data() + n;
    std::vector<Vec3> p(static_cast<std::size_t>(n + 3));
    p[0] = Vec3{};
    p[1] = Vec3{length[0], 0.0, 0.0};
    const double a1 = angle[1 % n];
    p[2] = p[1] + length[1 % n] * Vec3{-std::cos(a1), std::sin(a1), 0.0};
    for (int j = 3; j < n + 3; ++j) {
      if (!place_by_torsion(p[j - 3], p[j - 2], p[j - 1], length[(j - 1) % n], angle[(j - 1) % n],
                            torsion[(j - 2) % n], p[j])) {
        return false;
      }
    }
    r.clear();
    for (int k = 0; k < 3; ++k) {
      const Vec3 gap = p[n + k] - p[k];
      r.push_back(kClosureWeight * gap.x);
      r.push_back(kClosureWeight * gap.y);
      r.push_back(kClosureWeight * gap.z);
    }
    const double wt = std::sqrt(kTorsionWeight);
    for (int k = 0; k < n; ++k) r.push_back(stiffness[k] * (angle[k] - angle0[k]));
    for (int k = 0; k < n; ++k) r.push_back(wt * wrapAngle(torsion[k] - torsion0[k]));
    for (double x : r) {
      if (!std::isfinite(x)) return false;
    }
    return true;
  }
};

/// Fits the angles and torsions of `fit` (Levenberg-Marquardt from the
/// standard angles and the template torsions); false when no closed ring
/// was found.
bool fit_ring(const RingFit& fit, std::vector<double>& v) {
  const int m = 2 * fit.n;
  v = fit.angle0;
  v.insert(v.end(), fit.torsion0.begin(), fit.torsion0.end());
  std::vector<double> r, rr, trial, step;
  if (!fit.residuals(v, r)) return false;
  double cost = sum_squares(r);
  double mu = 1e-3;
  std::vector<double> jac;
  for (int it = 0; it < kIterations && cost > kConverged; ++it) {
    const int nr = static_cast<int>(r.size());
    jac.assign(static_cast<std::size_t>(nr * m), 0.0);
    for (int q = 0; q < m; ++q) {
      trial = v;
      trial[q] += kJacobianStep;
      if (!fit.residuals(trial, rr)) return false;
      for (int k = 0; k < nr; ++k) jac[k * m + q] = (rr[k] - r[k]) / kJacobianStep;
    }
    std::vector<double> jtj(static_cast<std::size_t>(m * m), 0.0);
    std::vector<double> jtr(static_cast<std::size_t>(m), 0.0);
    for (int a = 0; a < m; ++a) {
      for (int k = 0; k < nr; ++k) jtr[a] -= jac[k * m + a] * r[k];
      for (int b = a; b < m; ++b) {
        double s = 0.0;
        for (int k = 0; k < nr; ++k) s += jac[k * m + a] * jac[k * m + b];
        jtj[a * m + b] = s;
        jtj[b * m + a] = s;
      }
    }
    bool improved = false;
    while (!improved && mu < 1e10) {
      std::vector<double> damped = jtj;
      for (int a = 0; a < m; ++a) damped[a * m + a] += mu * (jtj[a * m + a] + 1e-9);
      if (!solve_dense(damped, jtr, m, step)) {
        mu *= 10.0;
        continue;
      }
      trial = v;
      for (int a = 0; a < m; ++a) trial[a] += step[a];
      double trial_cost = INFINITY;
      if (fit.residuals(trial, rr)) trial_cost = sum_squares(rr);
      if (trial_cost < cost) {
        v = trial;
        r = rr;
        cost = trial_cost;
        mu = std::max(mu / 3.0, 1e-12);
        improved = true;
      } else {
        mu *= 4.0;
      }
    }
    if (!improved) break;
  }
  // The closure part of the cost: the ring must close to a small fraction
  // of an Angstrom.
  double gap = 0.0;
  for (int k = 0; k < 9; ++k) gap += r[k] * r[k];
  return std::sqrt(gap) / kClosureWeight < 0.01;
}

/// The exocyclic neighbour of a trigonal ring atom `centre` whose ring
/// neighbours are `before` and `after` and whose third bond leaves the ring
/// systems to a heavy atom; 0 for any other atom (tetrahedral, fused, or
/// with a hydrogen as its third neighbour).
int single_exocyclic(int centre, int before, int after) {
  if (geometryType == nullptr || geometryType[centre] == kGeomTetrahedral) return 0;
  const std::vector<int> nbrs = neighbour_list(currentCT, centre);
  if (nbrs.size() != 3) return 0;
  for (int x : nbrs) {
    if (x == before || x == after) continue;
    return is_ring_bond(currentCT, centre, x) || is_hydrogen(currentCT, x) ? 0 : x;
  }
  return 0;
}

}  // namespace

void fit_ring_angles(const std::vector<std::vector<int>>& torsions) {
  for (std::size_t index = 0; index < ringRecords.size() && index < torsions.size(); ++index) {
    const RingRecord& ring = ringRecords[index];
    const int n = ring.size;
    if (n != 5 || static_cast<int>(torsions[index].size()) < n) continue;
    const std::vector<int>& laid = torsions[index];
    if (std::all_of(laid.begin(), laid.begin() + n,
                    [](int t) { return std::abs(t) < kFlatTemplate; })) {
      continue;
    }
    // A five-ring with three or more trigonal atoms, or with two of which
    // one is shared with another ring (indanes, benzodioxoles) or is a
    // lactam NH, is nearly flat: its standard angles serve. N-substituted
    // lactams, whose two trigonal atoms carry one heavy exocyclic atom each,
    // pucker by 30 to 40 degrees in crystals.
    int trigonal = 0;
    int held = 0;
    for (int k = 0; k < n; ++k) {
      const int centre = ring.atoms[k];
      if (geometryType != nullptr && geometryType[centre] == kGeomTetrahedral) continue;
      ++trigonal;
      if (single_exocyclic(centre, ring.atoms[(k + n - 1) % n], ring.atoms[(k + 1) % n]) == 0)
        ++held;
    }
    if (trigonal > kMostTrigonalAtoms || (trigonal == kMostTrigonalAtoms && held > 0)) continue;
    RingFit fit;
    fit.n = n;
    std::vector<AngleEntry*> entries;
    std::vector<int> exocyclic;
    bool complete = true;
    for (int k = 0; k < n; ++k) {
      const int before = ring.atoms[(k + n - 1) % n];
      const int centre = ring.atoms[k];
      const int after = ring.atoms[(k + 1) % n];
      AngleEntry* entry = angleEntry(before, centre, after);
      const double length = targetBondLength(centre, after);
      if (entry == nullptr || !(length > 0.0)) {
        complete = false;
        break;
      }
      entries.push_back(entry);
      exocyclic.push_back(single_exocyclic(centre, before, after));
      const bool tetrahedral = geometryType != nullptr && geometryType[centre] == kGeomTetrahedral;
      const int element = atomOf(currentCT, centre).element;
      fit.angle0.push_back(tetrahedral && (element == kSulfur || element == kSelenium)
                               ? kHeavyChalcogenAngle * kRadPerDeg
                               : entry->angle);
      fit.length.push_back(length);
      fit.torsion0.push_back(laid[static_cast<std::size_t>(k)] * kRadPerDeg);
      fit.stiffness.push_back(std::sqrt(tetrahedral        ? kAngleWeight
                                        : exocyclic.back() ? kTrigonalAngleWeight
                                                           : kPlanarAngleWeight));
    }
    if (!complete) continue;
    std::vector<double> v;
    if (!fit_ring(fit, v)) continue;
    bool plausible = true;
    for (int k = 0; k < n; ++k) {
      if (std::fabs(v[k] - fit.angle0[k]) * kDegPerRad > kLargestAngleChange) plausible = false;
    }
    if (!plausible) continue;
    for (int k = 0; k < n; ++k) {
      const bool tetrahedral =
          geometryType != nullptr && geometryType[ring.atoms[k]] == kGeomTetrahedral;
      if (!tetrahedral && exocyclic[k] == 0) continue;
      if (!tetrahedral) {
        // The exocyclic angles open or close by half the ring angle's change
        // each, so the three angles still add up to a full turn.
        const int centre = ring.atoms[k];
        const float half = static_cast<float>(0.5 * (v[k] - fit.angle0[k]));
        for (int end : {ring.atoms[(k + n - 1) % n], ring.atoms[(k + 1) % n]}) {
          AngleEntry* exo = angleEntry(end, centre, exocyclic[k]);
          if (exo == nullptr) continue;
          exo->angle -= half;
          exo->workAngle -= half;
        }
      }
      entries[k]->angle = static_cast<float>(v[k]);
      entries[k]->workAngle = static_cast<float>(v[k]);
    }
  }
}

}  // namespace Dravin::Implementation
