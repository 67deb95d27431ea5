// Ring atoms of a small-ring system in 3D (rskelet): ring by ring in search
// order, each ring grown as a chain from the atoms already placed, its
// torsions adjusted so that the chain closes on itself (damped Gauss-Newton,
// Levenberg-Marquardt; Nocedal & Wright, Numerical Optimization, ch. 10).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dravin/build3d/chain.h"
#include "dravin/build3d/placement.h"
#include "dravin/build3d/ringbuild.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

namespace {

/// A ring whose closure gap (Angstrom) stays at or above this keeps its
/// template torsions: the adjustment has not found a ring at all.
constexpr double kClosureLimit = 1.5;
/// Angle misfits at docking atoms weigh like gaps of this many Angstrom per
/// radian (the lever of a bond about 1.5 Angstrom long).
constexpr double kAngleLever = 1.5;
/// Pull of every adjusted torsion back to its template value, Angstrom per
/// radian: weak, so closure wins, but it decides among the closed rings
/// of a ring with more than six atoms (whose torsions are not all fixed by
/// the closure) the one nearest the template.
constexpr double kTorsionPull = 0.03;
constexpr int kMaxIterations = 200;
/// Step of the forward-difference Jacobian, radians.
constexpr double kJacobianStep = 1e-6;
/// Cost (squared Angstrom) below which the chain counts as closed.
constexpr double kClosedCost = 1e-14;

CTAtom& atom(int n) {
  return atomOf(currentCT, n);
}
bool is_placed(int n) {
  return atom(n).atomWord6 != 0;
}
void mark_placed(int n) {
  atom(n).atomWord6 = nextPlacementOrder++;
}
Vec3 position(int n) {
  return atomPosition(coords3D, n);
}

/// Placed neighbours of `centre` other than the atoms in `except`.
std::vector<int> placed_neighbours(int centre, std::initializer_list<int> except) {
  std::vector<int> result;
  const CTAtom& record = atom(centre);
  for (int s = 0; s < kMaxNeighbours && record.nbr[s] != 0; ++s) {
    const int n = record.nbr[s];
    if (!is_placed(n) || std::find(except.begin(), except.end(), n) != except.end()) continue;
    result.push_back(n);
  }
  return result;
}

/// One ring being docked, its atoms in growth order: x[0..p-1] are already
/// placed (the longest placed run), the others are grown from them. For a
/// run of two atoms, `w` is the placed neighbour of x[0] that serves as the
/// torsion reference of x[2].
struct Dock {
  std::vector<int> x;
  int p = 0;
  int w = 0;
};

/// The ring's growth order: of every rotation and direction the one with
/// the longest run of placed atoms at its start that can serve as a frame
/// (a run of two needs a torsion reference w at its first atom); the
/// record's own order wins ties.
Dock choose_dock(const RingRecord& ring) {
  const int n = ring.size;
  Dock best;
  best.p = -1;
  for (int dir : {1, -1}) {
    for (int s = 0; s < n; ++s) {
      Dock d;
      for (int k = 0; k < n; ++k) d.x.push_back(ring.atoms[((s + dir * k) % n + n) % n]);
      while (d.p < n && is_placed(d.x[d.p])) ++d.p;
      if (d.p == 2) {
        for (int w : placed_neighbours(d.x[0], {d.x[1]})) {
          if (!collinear(w, d.x[1], d.x[0])) {
            d.w = w;
            break;
          }
        }
        if (d.w == 0) continue;
      }
      if (d.p > best.p) best = d;
    }
  }
  if (best.p < 0) best.p = 0;
  return best;
}

/// The chain model of one ring: atoms x[0..n-1] followed by the images of
/// x[0], x[1] (and x[2] when the placed run has at least three atoms), each
/// grown by bond length, angle and a torsion variable from the three before
/// it. Closure means every image lies on its original.
class RingChain {
 public:
  explicit RingChain(const Dock& dock) : dock_(dock), n_(static_cast<int>(dock.x.size())) {
    const int p = dock_.p;
    images_ = p >= 3 ? 3 : 2;
    for (int j = p; j < n_ + images_; ++j) {
      const int a = ring_atom(j);
      const int i = ring_atom(j - 1);
      const int k = ring_atom(j - 2);
      const int l = j - 3 >= 0 ? ring_atom(j - 3) : dock_.w;
      length_.push_back(targetBondLength(i, a));
      angle_.push_back(targetAngle(k, i, a));
      target_.push_back(getta(l, k, i, a, 0));
    }
  }

  int variables() const { return static_cast<int>(target_.size()); }
  const std::vector<double>& targets() const { return target_; }

  /// Positions of x[0..n-1] and the images for torsions `t`; false when a
  /// construction is degenerate.
  bool build(const std::vector<double>& t, std::vector<Vec3>& pos) const {
    pos.assign(static_cast<std::size_t>(n_ + images_), Vec3{});
    for (int j = 0; j < dock_.p; ++j) pos[j] = position(dock_.x[j]);
    const Vec3 w = dock_.w != 0 ? position(dock_.w) : Vec3{};
    for (int q = 0; q < variables(); ++q) {
      const int j = dock_.p + q;
      const Vec3 l = j - 3 >= 0 ? pos[j - 3] : w;
      if (!place_by_torsion(l, pos[j - 2], pos[j - 1], length_[q], angle_[q], t[q], pos[j])) {
        return false;
      }
    }
    return true;
  }

  /// Closure residuals (Angstrom) of a built chain: image gaps, gaps to
  /// ring atoms that other rings placed beyond the run, and angle misfits at
  /// the two docking atoms.
  void closure_residuals(const std::vector<Vec3>& pos, std::vector<double>& r) const {
    r.clear();
    auto add = [&r](const Vec3& v) {
      r.push_back(v.x);
      r.push_back(v.y);
      r.push_back(v.z);
    };
    for (int k = 0; k < images_; ++k) add(pos[n_ + k] - pos[k]);
    for (int j = dock_.p; j < n_; ++j) {
      if (is_placed(dock_.x[j])) add(pos[j] - position(dock_.x[j]));
    }
    const int first = dock_.x[0];
    const int last = dock_.x[n_ - 1];
    if (!is_placed(last)) {
      for (int v : placed_neighbours(first, {dock_.x[1], last})) {
        const double measured = angleAt(pos[0], position(v), pos[n_ - 1]);
        r.push_back(kAngleLever * (measured - targetAngle(v, first, last)));
      }
    }
    const int p = dock_.p;
    if (p >= 2 && !is_placed(dock_.x[p])) {
      const int end = dock_.x[p - 1];
      for (int u : placed_neighbours(end, {dock_.x[p - 2], dock_.x[p]})) {
        const double measured = angleAt(pos[p - 1], position(u), pos[p]);
        r.push_back(kAngleLever * (measured - targetAngle(u, end, dock_.x[p])));
      }
    }
  }

  /// Closure residuals plus the pull of each torsion to its template value;
  /// false when the chain cannot be built.
  bool residuals(const std::vector<double>& t, std::vector<double>& r) const {
    std::vector<Vec3> pos;
    if (!build(t, pos)) return false;
    closure_residuals(pos, r);
    for (int q = 0; q < variables(); ++q) {
      r.push_back(kTorsionPull * wrapAngle(t[q] - target_[q]));
    }
    for (double v : r) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  }

  /// Closure gap (Angstrom) of torsions `t`; infinity when unbuildable.
  double gap(const std::vector<double>& t) const {
    std::vector<Vec3> pos;
    if (!build(t, pos)) return INFINITY;
    std::vector<double> r;
    closure_residuals(pos, r);
    double s = 0.0;
    for (double v : r) s += v * v;
    return std::isfinite(s) ? std::sqrt(s) : INFINITY;
  }

 private:
  int ring_atom(int j) const { return dock_.x[static_cast<std::size_t>(j % n_)]; }

  const Dock& dock_;
  int n_;
  int images_ = 2;
  std::vector<double> length_, angle_, target_;
};

/// Adjusts the torsions `t` of `chain` (in place) to close the ring:
/// Levenberg-Marquardt on the residuals with a forward-difference Jacobian.
void close_ring(const RingChain& chain, std::vector<double>& t) {
  const int m = chain.variables();
  std::vector<double> r;
  if (m == 0 || !chain.residuals(t, r)) return;
  double cost = sum_squares(r);
  double mu = 1e-3;
  std::vector<double> jac, rr, step, trial;
  for (int it = 0; it < kMaxIterations && cost > kClosedCost; ++it) {
    const int nr = static_cast<int>(r.size());
    jac.assign(static_cast<std::size_t>(nr * m), 0.0);
    for (int q = 0; q < m; ++q) {
      trial = t;
      trial[q] += kJacobianStep;
      if (!chain.residuals(trial, rr) || static_cast<int>(rr.size()) != nr) return;
      for (int k = 0; k < nr; ++k) jac[k * m + q] = (rr[k] - r[k]) / kJacobianStep;
    }
    std::vector<double> jtj(static_cast<std::size_t>(m * m), 0.0);
    std::vector<double> jtr(static_cast<std::size_t>(m), 0.0);
    for (int a = 0; a < m; ++a) {
      for (int k = 0; k < nr; ++k) jtr[a] -= jac[k * m + a] * r[k];
      for (int b = 0; b < m; ++b) {
        double s = 0.0;
        for (int k = 0; k < nr; ++k) s += jac[k * m + a] * jac[k * m + b];
        jtj[a * m + b] = s;
      }
    }
    bool improved = false;
    while (!improved && mu < 1e12) {
      std::vector<double> damped = jtj;
      for (int a = 0; a < m; ++a) damped[a * m + a] += mu * (jtj[a * m + a] + 1e-9);
      if (!solve_dense(damped, jtr, m, step)) {
        mu *= 10.0;
        continue;
      }
      trial = t;
      for (int a = 0; a < m; ++a) trial[a] = wrapAngle(trial[a] + step[a]);
      double trial_cost = INFINITY;
      if (chain.residuals(trial, rr) && rr.size() == r.size()) trial_cost = sum_squares(rr);
      if (trial_cost < cost) {
        const double gain = cost - trial_cost;
        t = trial;
        r = rr;
        cost = trial_cost;
        mu = std::max(mu / 3.0, 1e-12);
        improved = true;
        if (gain < 1e-15 * (1.0 + cost)) return;
      } else {
        mu *= 4.0;
      }
    }
    if (!improved) return;
  }
}

/// Lays the first ring's first three atoms: x0 at the origin, x1 on the y
/// axis, x2 in the yz plane, turned by the builders' start rotation.
void place_start(const Dock& dock) {
  const int a = dock.x[0];
  const int b = dock.x[1];
  const int c = dock.x[2];
  const double d1 = targetBondLength(a, b);
  const double d2 = targetBondLength(b, c);
  const double theta = targetAngle(a, b, c);
  const Vec3 start[3] = {
      {0.0, 0.0, 0.0},
      {0.0, d1, 0.0},
      {0.0, d1 - d2 * std::cos(theta), d2 * std::sin(theta)},
  };
  const int triple[3] = {a, b, c};
  for (int t = 0; t < 3; ++t) {
    setAtomPosition(coords3D, triple[t], turn_start_position(start[t]));
    mark_placed(triple[t]);
  }
}

/// Places x1 next to the single placed atom x0 of a ring joined at one
/// atom (spiro): by two angles and the stereo sign of x0 when x0 has two
/// placed neighbours, else by a torsion through a placed neighbour. False
/// when x0 offers no reference.
bool place_second(Dock& dock) {
  const int x0 = dock.x[0];
  const int x1 = dock.x[1];
  const double d = targetBondLength(x0, x1);
  const std::vector<int> refs = placed_neighbours(x0, {x1});
  Vec3 out;
  for (std::size_t a = 0; a < refs.size(); ++a) {
    for (std::size_t b = a + 1; b < refs.size(); ++b) {
      const int k = refs[a];
      const int l = refs[b];
      if (collinear(k, l, x0)) continue;
      if (place_by_two_angles(position(x0), position(k), position(l), d, targetAngle(k, x0, x1),
                              targetAngle(l, x0, x1), stereoSign(x0, k, l, x1), out)) {
        setAtomPosition(coords3D, x1, out);
        mark_placed(x1);
        dock.w = k;
        dock.p = 2;
        return true;
      }
    }
  }
  for (int k : refs) {
    if (collinear(k, x1, x0)) continue;
    for (int l : placed_neighbours(k, {x0})) {
      if (place_by_torsion(position(l), position(k), position(x0), d, targetAngle(k, x0, x1),
                           getta(x1, x0, k, l, 0), out)) {
        setAtomPosition(coords3D, x1, out);
        mark_placed(x1);
        dock.w = k;
        dock.p = 2;
        return true;
      }
    }
  }
  message("\nERROR rskelet(): Can't dock atom %d to atom %d\n", atom(x1).number, atom(x0).number);
  return false;
}

/// In rebuild mode the first new atom of a docked ring is put by two angles
/// and the stereo sign of its placed predecessor when that atom has two
/// placed neighbours: the configuration the sign table asks for wins over
/// the template torsion. False when the construction does not apply.
bool place_by_configuration(const Dock& dock) {
  const int p = dock.p;
  const int i = dock.x[p - 1];
  const int j = dock.x[p];
  const std::vector<int> refs = placed_neighbours(i, {j});
  for (std::size_t a = 0; a < refs.size(); ++a) {
    for (std::size_t b = a + 1; b < refs.size(); ++b) {
      const int k = refs[a];
      const int l = refs[b];
      if (collinear(k, l, i)) continue;
      Vec3 out;
      if (place_by_two_angles(position(i), position(k), position(l), targetBondLength(i, j),
                              targetAngle(k, i, j), targetAngle(l, i, j), stereoSign(i, k, l, j),
                              out)) {
        setAtomPosition(coords3D, j, out);
        mark_placed(j);
        return true;
      }
    }
  }
  return false;
}

/// Writes the torsions of the ring's bonds as built into the torsion list
/// for every bond whose quadruple holds an atom placed with this ring.
void store_ring_torsions(const Dock& dock, const std::vector<int>& new_atoms) {
  const int n = static_cast<int>(dock.x.size());
  auto is_new = [&](int a) {
    return std::find(new_atoms.begin(), new_atoms.end(), a) != new_atoms.end();
  };
  for (int k = 0; k < n; ++k) {
    const int a = dock.x[(k + n - 1) % n];
    const int i = dock.x[k];
    const int j = dock.x[(k + 1) % n];
    const int b = dock.x[(k + 2) % n];
    if (!is_new(a) && !is_new(i) && !is_new(j) && !is_new(b)) continue;
    bool defined = false;
    const double tau = dihedral(position(a), position(i), position(j), position(b), &defined);
    if (!defined) continue;
    store_torsion(a, i, j, b, tau);
    for (int t = 0; t < nTorsions; ++t) {
      TorsionEntry& entry = torsionList[t];
      if ((entry.i == i && entry.j == j) || (entry.i == j && entry.j == i)) entry.spare = 1;
    }
  }
}

/// Docks one ring: grows its unplaced atoms from the placed run, closing
/// the ring by adjusting its torsions. False with the message when an atom
/// cannot be put down.
bool dock_ring(const RingRecord& ring, bool first, int rebuild) {
  Dock dock = choose_dock(ring);
  const int n = ring.size;
  if (dock.p >= n) return true;
  if (dock.p == 0) {
    if (!first) {
      message("\nERROR rskelet(): Can't dock atom %d to atom %d\n", atom(ring.atoms[0]).number, 0);
      return false;
    }
    place_start(dock);
    dock.p = 3;
  } else if (dock.p == 1 && !place_second(dock)) {
    return false;
  }
  if (dock.p >= n) return true;

  std::vector<int> new_atoms;
  if (rebuild && dock.p >= 2 && place_by_configuration(dock)) {
    new_atoms.push_back(dock.x[dock.p]);
    ++dock.p;
    if (dock.p >= n) return true;
  }
  if (dock.p == 2 && dock.w == 0) {
    for (int w : placed_neighbours(dock.x[0], {dock.x[1]})) {
      if (!collinear(w, dock.x[1], dock.x[0])) {
        dock.w = w;
        break;
      }
    }
  }

  const RingChain chain(dock);
  std::vector<double> t = chain.targets();
  bool closed = false;
  if (!rebuild && n > 3) {
    std::vector<double> adjusted = t;
    close_ring(chain, adjusted);
    if (chain.gap(adjusted) < kClosureLimit) {
      t = adjusted;
      closed = true;
    }
  }
  std::vector<Vec3> pos;
  if (!chain.build(t, pos)) {
    // A degenerate construction (references in one line): report the first
    // atom that cannot be put down.
    const int j = dock.x[dock.p];
    message("\nERROR rskelet(): Can't add atom %d to atom %d\n", atom(j).number,
            atom(dock.x[dock.p - 1]).number);
    return false;
  }
  for (int j = dock.p; j < n; ++j) {
    const int a = dock.x[j];
    if (is_placed(a)) continue;
    setAtomPosition(coords3D, a, pos[j]);
    mark_placed(a);
    new_atoms.push_back(a);
  }
  if (closed || rebuild) store_ring_torsions(dock, new_atoms);
  return true;
}

}  // namespace

double sum_squares(const std::vector<double>& r) {
  double s = 0.0;
  for (double v : r) s += v * v;
  return s;
}

bool solve_dense(std::vector<double> a, std::vector<double> b, int m, std::vector<double>& x) {
  for (int c = 0; c < m; ++c) {
    int pivot = c;
    for (int r = c + 1; r < m; ++r) {
      if (std::fabs(a[r * m + c]) > std::fabs(a[pivot * m + c])) pivot = r;
    }
    if (std::fabs(a[pivot * m + c]) < 1e-300) return false;
    if (pivot != c) {
      for (int k = 0; k < m; ++k) std::swap(a[c * m + k], a[pivot * m + k]);
      std::swap(b[c], b[pivot]);
    }
    for (int r = c + 1; r < m; ++r) {
      const double f = a[r * m + c] / a[c * m + c];
      for (int k = c; k < m; ++k) a[r * m + k] -= f * a[c * m + k];
      b[r] -= f * b[c];
    }
  }
  x.assign(static_cast<std::size_t>(m), 0.0);
  for (int c = m - 1; c >= 0; --c) {
    double s = b[c];
    for (int k = c + 1; k < m; ++k) s -= a[c * m + k] * x[k];
    x[c] = s / a[c * m + c];
  }
  return true;
}

int rskelet(int rebuild) {
  const int n_atoms = currentCT->nAtoms;
  std::free(coords3D);
  coords3D = static_cast<double*>(Calloc(3 * static_cast<std::size_t>(n_atoms), sizeof(double)));
  for (int n = 1; n <= n_atoms; ++n) atom(n).atomWord6 = 0;
  nextPlacementOrder = 1;
  if (ringRecords.empty()) return 0;

  // Rings in search order; a ring that touches no placed atom yet waits
  // until one of its neighbours has been built.
  std::vector<bool> done(ringRecords.size(), false);
  bool any_placed = false;
  for (std::size_t pass = 0; pass < ringRecords.size(); ++pass) {
    bool progress = false;
    for (std::size_t r = 0; r < ringRecords.size(); ++r) {
      if (done[r]) continue;
      const RingRecord& ring = ringRecords[r];
      if (ring.size < 3 || static_cast<int>(ring.atoms.size()) < ring.size) return 0;
      bool touches = false;
      for (int k = 0; k < ring.size; ++k) touches = touches || is_placed(ring.atoms[k]);
      if (any_placed && !touches) continue;
      if (!dock_ring(ring, !any_placed, rebuild)) return 0;
      done[r] = true;
      any_placed = true;
      progress = true;
    }
    if (!progress) break;
  }
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    if (!done[r]) {
      const RingRecord& ring = ringRecords[r];
      message("\nERROR rskelet(): Can't dock atom %d to atom %d\n", atom(ring.atoms[0]).number,
              atom(ring.atoms[1]).number);
      return 0;
    }
  }
  return 1;
}

}  // namespace Dravin::Implementation
