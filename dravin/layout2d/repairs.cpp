// Repairs of a finished 2D drawing: bond crossings and close contacts removed
// by mirroring and rotating the branches beyond acyclic bonds, a spring
// relaxation for what is left, and terminal bonds shortened.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout_engine.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Post-processing.

bool Layout::bonds_cross(int a1, int b1, int a2, int b2) const {
  const int ax = X(a1), ay = Y(a1), bx = X(b1), by = Y(b1);
  const int cx = X(a2), cy = Y(a2), dx = X(b2), dy = Y(b2);
  if (std::max(cx, dx) < std::min(ax, bx) || std::min(cx, dx) > std::max(ax, bx) ||
      std::max(cy, dy) < std::min(ay, by) || std::min(cy, dy) > std::max(ay, by))
    return false;
  // Grid coordinates are integers far below 2^26, so the test is exact.
  return segments_cross({double(ax), double(ay)}, {double(bx), double(by)},
                        {double(cx), double(cy)}, {double(dx), double(dy)}, 0.0, Touching::kCounts);
}

int Layout::crossing_weight(int a1, int b1, int a2, int b2) const {
  if (a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2) return 0;
  if (!bonds_cross(a1, b1, a2, b2)) return 0;
  const int e1 = count_of(a1) > 1 && count_of(b1) > 1;
  const int e2 = count_of(a2) > 1 && count_of(b2) > 1;
  return (4 * e1 + 1) * (4 * e2 + 1) + 1;
}

void Layout::add_contact(int a, int b, LayoutScore* s) const {
  const double clash2 = kClashDistance * kClashDistance;
  const double near2 = double(kLayoutBondUnits) * kLayoutBondUnits;
  const double dx = X(a) - X(b), dy = Y(a) - Y(b);
  const double d2 = dx * dx + dy * dy;
  if (d2 >= near2 || bonded(a, b)) return;
  if (d2 < clash2) ++s->clashes;
  s->penalty += kPenaltyScale / (d2 + 1.0);
}

long long Layout::crossing_score(const std::vector<int>& atoms) const {
  (void)atoms;
  long long total = 0;
  for (std::size_t i = 0; i < bonds_.size(); ++i) {
    const auto [a1, b1] = bonds_[i];
    for (std::size_t j = i + 1; j < bonds_.size(); ++j) {
      const auto [a2, b2] = bonds_[j];
      total += crossing_weight(a1, b1, a2, b2);
    }
  }
  return total;
}

LayoutScore Layout::score(const std::vector<int>& atoms) const {
  LayoutScore s;
  s.crossings = crossing_score(atoms);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const int a = atoms[i];
    for (std::size_t j = i + 1; j < atoms.size(); ++j) {
      const int b = atoms[j];
      add_contact(a, b, &s);
    }
  }
  return s;
}

// Atoms on the far side of the acyclic bond parent-child, child included;
// empty when the bond lies in a cycle after all.
std::vector<int> Layout::beyond(int parent, int child) const {
  std::vector<int> out{child};
  std::vector<char> seen(static_cast<std::size_t>(n_) + 1, 0);
  seen[static_cast<std::size_t>(child)] = 1;
  seen[static_cast<std::size_t>(parent)] = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (int b : nbrs_[out[i]]) {
      if (b == parent && out[i] != child) return {};
      if (seen[static_cast<std::size_t>(b)]) continue;
      seen[static_cast<std::size_t>(b)] = 1;
      out.push_back(b);
    }
  }
  return out;
}

void Layout::mirror_branch(const std::vector<int>& branch, int parent, int child) {
  const Vec2 o{double(X(parent)), double(Y(parent))};
  const double len = std::hypot(double(X(child) - X(parent)), double(Y(child) - Y(parent)));
  if (len <= 0) return;
  const Vec2 t{(X(child) - X(parent)) / len, (Y(child) - Y(parent)) / len};
  for (int a : branch) {
    const Vec2 q = reflect({double(X(a)), double(Y(a))}, o, t);
    X(a) = static_cast<int>(std::lround(q.x));
    Y(a) = static_cast<int>(std::lround(q.y));
  }
}

void Layout::rotate_branch(const std::vector<int>& branch, int pivot, double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  const double ox = X(pivot), oy = Y(pivot);
  for (int a : branch) {
    const double dx = X(a) - ox, dy = Y(a) - oy;
    X(a) = static_cast<int>(std::lround(ox + c * dx - s * dy));
    Y(a) = static_cast<int>(std::lround(oy + s * dx + c * dy));
  }
}

// The smaller of the two parts that the acyclic joint parent-child separates
// (the child's side, or the rest of the molecule with the parent), as a list
// and as a mask over atom numbers. Moving either part rigidly about the
// parent gives the same drawing up to a rigid motion of the whole.
bool Layout::joint_side(int parent, int child, std::vector<int>* side,
                        std::vector<char>* mask) const {
  std::vector<int> branch = beyond(parent, child);
  if (branch.empty()) return false;
  mask->assign(static_cast<std::size_t>(n_) + 1, 0);
  if (branch.size() * 2 <= atoms_.size()) {
    for (int a : branch) (*mask)[static_cast<std::size_t>(a)] = 1;
    side->swap(branch);
    return true;
  }
  std::vector<char> in_branch(static_cast<std::size_t>(n_) + 1, 0);
  for (int a : branch) in_branch[static_cast<std::size_t>(a)] = 1;
  side->clear();
  for (int a : atoms_) {
    if (in_branch[static_cast<std::size_t>(a)]) continue;
    side->push_back(a);
    (*mask)[static_cast<std::size_t>(a)] = 1;
  }
  return true;
}

bool Layout::cached_joint_side(std::size_t k, const std::vector<int>** side,
                               const std::vector<char>** mask) const {
  if (joint_cache_.size() != joints_.size()) {
    joint_cache_.assign(joints_.size(), JointSide{});
  }
  JointSide& entry = joint_cache_[k];
  if (entry.state == 0) {
    entry.state = joint_side(joints_[k].first, joints_[k].second, &entry.side, &entry.mask) ? 1 : 2;
  }
  *side = &entry.side;
  *mask = &entry.mask;
  return entry.state == 1;
}

// The part of the score that a rigid move of the masked atoms can change:
// crossings between bonds touching them and the other bonds (weighted as in
// crossing_score), clashes and overlap penalty between them and the others.
LayoutScore Layout::moving_score(const std::vector<int>& side,
                                 const std::vector<char>& mask) const {
  LayoutScore s;
  if (side.empty()) return s;
  effort_ += static_cast<double>(side.size()) * static_cast<double>(atoms_.size() + bonds_.size());
  // Boxes around the moving bonds and, widened by a standard bond, around the
  // moving atoms: fixed bonds and atoms outside them can neither cross nor
  // touch anything that moves.
  int bx0 = X(side.front()), bx1 = bx0, by0 = Y(side.front()), by1 = by0;
  for (int a : side) {
    bx0 = std::min(bx0, X(a));
    bx1 = std::max(bx1, X(a));
    by0 = std::min(by0, Y(a));
    by1 = std::max(by1, Y(a));
  }
  const int ax0 = bx0 - kLayoutBondUnits, ax1 = bx1 + kLayoutBondUnits;
  const int ay0 = by0 - kLayoutBondUnits, ay1 = by1 + kLayoutBondUnits;
  moving_.clear();
  fixed_.clear();
  for (const auto& bond : bonds_) {
    if (mask[static_cast<std::size_t>(bond.first)] || mask[static_cast<std::size_t>(bond.second)]) {
      moving_.push_back(bond);
      for (int a : {bond.first, bond.second}) {
        bx0 = std::min(bx0, X(a));
        bx1 = std::max(bx1, X(a));
        by0 = std::min(by0, Y(a));
        by1 = std::max(by1, Y(a));
      }
    }
  }
  for (const auto& bond : bonds_) {
    if (mask[static_cast<std::size_t>(bond.first)] || mask[static_cast<std::size_t>(bond.second)])
      continue;
    const int x0 = std::min(X(bond.first), X(bond.second));
    const int x1 = std::max(X(bond.first), X(bond.second));
    const int y0 = std::min(Y(bond.first), Y(bond.second));
    const int y1 = std::max(Y(bond.first), Y(bond.second));
    if (x1 < bx0 || x0 > bx1 || y1 < by0 || y0 > by1) continue;
    fixed_.push_back(bond);
  }
  for (const auto& [a1, b1] : moving_) {
    for (const auto& [a2, b2] : fixed_) {
      s.crossings += crossing_weight(a1, b1, a2, b2);
    }
  }
  near_.clear();
  for (int b : atoms_) {
    if (mask[static_cast<std::size_t>(b)]) continue;
    if (X(b) < ax0 || X(b) > ax1 || Y(b) < ay0 || Y(b) > ay1) continue;
    near_.push_back(b);
  }
  for (int a : side) {
    for (int b : near_) add_contact(a, b, &s);
  }
  return s;
}

// Atoms that take part in a crossing or a clash.
std::vector<char> Layout::trouble_atoms() const {
  std::vector<char> trouble(static_cast<std::size_t>(n_) + 1, 0);
  for (std::size_t i = 0; i < bonds_.size(); ++i) {
    const auto [a1, b1] = bonds_[i];
    for (std::size_t j = i + 1; j < bonds_.size(); ++j) {
      const auto [a2, b2] = bonds_[j];
      if (a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2) continue;
      if (!bonds_cross(a1, b1, a2, b2)) continue;
      for (int a : {a1, b1, a2, b2}) trouble[static_cast<std::size_t>(a)] = 1;
    }
  }
  const double clash2 = kClashDistance * kClashDistance;
  for (std::size_t i = 0; i < atoms_.size(); ++i) {
    for (std::size_t j = i + 1; j < atoms_.size(); ++j) {
      const int a = atoms_[i], b = atoms_[j];
      const double dx = X(a) - X(b), dy = Y(a) - Y(b);
      if (dx * dx + dy * dy < clash2 && !bonded(a, b)) {
        trouble[static_cast<std::size_t>(a)] = 1;
        trouble[static_cast<std::size_t>(b)] = 1;
      }
    }
  }
  return trouble;
}

// First repair: mirror the part beyond a joint across the joint's bond and
// keep it when the crossing score drops, until no crossing is left or no
// mirror helps.
void Layout::repair_by_mirroring(const std::vector<int>& atoms) {
  long long current = crossing_score(atoms);
  const std::vector<int>* side_ptr = nullptr;
  const std::vector<char>* mask_ptr = nullptr;
  for (int pass = 0; current > 0 && pass < 8; ++pass) {
    bool improved = false;
    for (std::size_t k = 0; k < joints_.size(); ++k) {
      const auto [parent, child] = joints_[k];
      if (effort_ > kRepairEffort) return;
      if (!cached_joint_side(k, &side_ptr, &mask_ptr) || side_ptr->size() < 2) continue;
      const std::vector<int>& side = *side_ptr;
      const std::vector<char>& mask = *mask_ptr;
      const long long before = moving_score(side, mask).crossings;
      const int wrong_before = wrong_double_bonds(false);
      mirror_branch(side, parent, child);
      const long long after = moving_score(side, mask).crossings;
      if (after < before && wrong_double_bonds(false) <= wrong_before) {
        current += after - before;
        improved = true;
        if (current <= 0) break;
      } else {
        mirror_branch(side, parent, child);
      }
    }
    if (!improved) break;
  }
}

// Second repair, for crossings and clashes that mirroring left: the part
// beyond a joint at a chain atom is rotated about that atom in steps of the
// direction grid (at a ring atom by at most 30 degrees), and mirrored again; a
// move is kept when it lowers crossings, then clashes, then the overlap
// penalty. A rotation that brings the joint bond within 30 degrees of another
// bond at the pivot is not tried. Only joints whose smaller side holds an
// atom of a crossing or clash are tried.
void Layout::repair_by_rotation(const std::vector<int>& atoms) {
  static constexpr int kTurns[] = {1, -1, 2,  -2,  3,  -3,  4,  -4,  6, -6,
                                   8, -8, 12, -12, 16, -16, 20, -20, 24};
  constexpr std::size_t kRingTurnCount = 8;  // up to 30 degrees
  LayoutScore current = score(atoms);
  std::vector<int> saved_x, saved_y;
  const std::vector<int>* side_ptr = nullptr;
  const std::vector<char>* mask_ptr = nullptr;
  for (int pass = 0; pass < 6; ++pass) {
    if (current.crossings == 0 && current.clashes == 0) break;
    const std::vector<char> trouble = trouble_atoms();
    bool improved = false;
    for (std::size_t k = 0; k < joints_.size(); ++k) {
      const auto [parent, child] = joints_[k];
      if (effort_ > kRepairEffort) return;
      if (!cached_joint_side(k, &side_ptr, &mask_ptr)) continue;
      const std::vector<int>& side = *side_ptr;
      const std::vector<char>& mask = *mask_ptr;
      bool relevant = false;
      for (int a : side)
        if (trouble[static_cast<std::size_t>(a)]) relevant = true;
      if (!relevant) continue;
      // Rotating the parent's side turns the child's side the other way.
      const double sense = mask[static_cast<std::size_t>(child)] ? 1.0 : -1.0;
      saved_x.clear();
      saved_y.clear();
      for (int a : side) {
        saved_x.push_back(X(a));
        saved_y.push_back(Y(a));
      }
      auto restore = [&] {
        for (std::size_t i = 0; i < side.size(); ++i) {
          X(side[i]) = saved_x[i];
          Y(side[i]) = saved_y[i];
        }
      };
      const LayoutScore base = moving_score(side, mask);
      const int wrong_before = wrong_double_bonds(false);
      LayoutScore best = base;
      int best_move = 0;  // 0 none, 1 mirror, 2 + index of a turn
      if (side.size() >= 2) {
        mirror_branch(side, parent, child);
        const LayoutScore s = moving_score(side, mask);
        if (s < best && wrong_double_bonds(false) <= wrong_before) {
          best = s;
          best_move = 1;
        }
        restore();
      }
      // A lone terminal atom on a ring atom may swing all the way round: it
      // has no shape of its own to keep.
      const bool lone = side.size() == 1 && side[0] == child;
      const std::size_t turns = in_ring(parent) && !lone ? kRingTurnCount : std::size(kTurns);
      for (std::size_t t = 0; t < turns; ++t) {
        rotate_branch(side, parent, sense * kTurns[t] * kStep);
        bool tight = false;
        for (int q : nbrs_[parent]) {
          if (q == child) continue;
          double diff = std::fabs(angle(parent, q) - angle(parent, child));
          if (diff > kPi) diff = 2 * kPi - diff;
          if (diff < kPi / 6 - 1e-6) tight = true;
        }
        if (!tight && wrong_double_bonds(false) <= wrong_before) {
          const LayoutScore s = moving_score(side, mask);
          if (s < best) {
            best = s;
            best_move = 2 + static_cast<int>(t);
          }
        }
        restore();
      }
      if (best_move == 1) {
        mirror_branch(side, parent, child);
      } else if (best_move >= 2) {
        rotate_branch(side, parent, sense * kTurns[best_move - 2] * kStep);
      }
      if (best_move != 0) {
        current.crossings += best.crossings - base.crossings;
        current.clashes += best.clashes - base.clashes;
        current.penalty += best.penalty - base.penalty;
        improved = true;
        if (current.crossings == 0 && current.clashes == 0) break;
      }
    }
    if (!improved) break;
    current = score(atoms);
  }
}

// Pairs of atoms closer than 0.3 of a standard bond, at the given positions
// (indexed like `atoms`) or, when none are given, at the drawn ones.
int Layout::severe_clashes(const std::vector<int>& atoms, const std::vector<int>& xs,
                           const std::vector<int>& ys) const {
  const double limit = 0.3 * kLayoutBondUnits;
  int count = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const double xi = xs.empty() ? X(atoms[i]) : xs[i], yi = ys.empty() ? Y(atoms[i]) : ys[i];
    for (std::size_t j = i + 1; j < atoms.size(); ++j) {
      const double xj = xs.empty() ? X(atoms[j]) : xs[j], yj = ys.empty() ? Y(atoms[j]) : ys[j];
      const double dx = xi - xj, dy = yi - yj;
      if (dx * dx + dy * dy < limit * limit) ++count;
    }
  }
  return count;
}

// Last resort for atoms still clashing (cages and crowded bridged systems
// whose polygons cannot all be regular): springs keep every bond at its drawn
// length (at least 0.7 of a standard bond) while atoms closer than 0.75 of a
// standard bond push apart, by steepest descent with a capped step. The
// result is kept when it separates atoms lying nearly on top of each other
// (closer than 0.3 of a standard bond), or else when it lowers the score
// without adding crossings.
void Layout::relax_clashes(const std::vector<int>& atoms) {
  // Quadratic per step: molecules above 400 atoms keep their clashes.
  if (atoms.size() > kRelaxMaxAtoms) return;
  const LayoutScore before = score(atoms);
  if (before.clashes == 0) return;
  const int wrong_before = wrong_double_bonds(false);
  const std::size_t n = atoms.size();
  std::vector<int> index(static_cast<std::size_t>(n_) + 1, -1);
  for (std::size_t i = 0; i < n; ++i)
    index[static_cast<std::size_t>(atoms[i])] = static_cast<int>(i);
  std::vector<double> px(n), py(n);
  for (std::size_t i = 0; i < n; ++i) {
    px[i] = X(atoms[i]);
    py[i] = Y(atoms[i]);
  }
  struct Spring {
    std::size_t a, b;
    double length;
  };
  std::vector<Spring> springs;
  std::vector<char> is_bond(n * n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (int b : all_nbrs_[atoms[i]]) {
      const int j = index[static_cast<std::size_t>(b)];
      if (j < 0 || static_cast<std::size_t>(j) <= i) continue;
      const double ex = px[i] - px[static_cast<std::size_t>(j)];
      const double ey = py[i] - py[static_cast<std::size_t>(j)];
      const double d = std::sqrt(ex * ex + ey * ey);
      springs.push_back({i, static_cast<std::size_t>(j), std::max(d, 0.7 * kLayoutBondUnits)});
      is_bond[i * n + static_cast<std::size_t>(j)] = is_bond[static_cast<std::size_t>(j) * n + i] =
          1;
    }
  }
  // Repulsion reaches 0.75 of a standard bond: only atoms in the same or a
  // neighbouring cell of a grid of that size can push each other.
  const double reach = 0.75 * kLayoutBondUnits;
  const double reach2 = reach * reach;
  std::vector<double> gx(n), gy(n);
  std::vector<std::pair<long long, std::size_t>> cells(n);
  auto cell_key = [](long long cx, long long cy) { return (cx << 32) ^ (cy & 0xffffffffLL); };
  auto push_apart = [&](std::size_t i, std::size_t j) {
    if (is_bond[i * n + j]) return;
    const double dx = px[i] - px[j], dy = py[i] - py[j];
    const double d2 = dx * dx + dy * dy;
    if (d2 >= reach2) return;
    const double d = std::max(std::sqrt(d2), 1e-6);
    const double f = -4.0 * (reach - d) / d;
    gx[i] += f * dx;
    gy[i] += f * dy;
    gx[j] -= f * dx;
    gy[j] -= f * dy;
  };
  for (int iteration = 0; iteration < 800; ++iteration) {
    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    for (const Spring& sp : springs) {
      const double dx = px[sp.a] - px[sp.b], dy = py[sp.a] - py[sp.b];
      const double d = std::max(std::sqrt(dx * dx + dy * dy), 1e-6);
      const double f = 2.0 * (d - sp.length) / d;
      gx[sp.a] += f * dx;
      gy[sp.a] += f * dy;
      gx[sp.b] -= f * dx;
      gy[sp.b] -= f * dy;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const long long cx = static_cast<long long>(std::floor(px[i] / reach));
      const long long cy = static_cast<long long>(std::floor(py[i] / reach));
      cells[i] = {cell_key(cx, cy), i};
    }
    std::sort(cells.begin(), cells.end());
    auto first_in = [&](long long key) {
      return std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, std::size_t{0}));
    };
    for (std::size_t i = 0; i < n; ++i) {
      const long long cx = static_cast<long long>(std::floor(px[i] / reach));
      const long long cy = static_cast<long long>(std::floor(py[i] / reach));
      for (long long ox = -1; ox <= 1; ++ox) {
        for (long long oy = -1; oy <= 1; ++oy) {
          const long long key = cell_key(cx + ox, cy + oy);
          for (auto it = first_in(key); it != cells.end() && it->first == key; ++it)
            if (it->second > i) push_apart(i, it->second);
        }
      }
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double mx = -0.1 * gx[i], my = -0.1 * gy[i];
      const double step2 = mx * mx + my * my;
      if (step2 > 256.0) {
        const double scale = 16.0 / std::sqrt(step2);
        mx *= scale;
        my *= scale;
      }
      largest = std::max(largest, mx * mx + my * my);
      px[i] += mx;
      py[i] += my;
    }
    // Settled: no atom moves by a hundredth of a grid unit any more.
    if (largest < 1e-4) break;
  }
  std::vector<int> old_x(n), old_y(n);
  for (std::size_t i = 0; i < n; ++i) {
    old_x[i] = X(atoms[i]);
    old_y[i] = Y(atoms[i]);
    X(atoms[i]) = static_cast<int>(std::lround(px[i]));
    Y(atoms[i]) = static_cast<int>(std::lround(py[i]));
  }
  const LayoutScore after = score(atoms);
  // Atoms nearly on top of each other are worse than one more crossing.
  const int severe_before = severe_clashes(atoms, old_x, old_y);
  const int severe_after = severe_clashes(atoms, {}, {});
  const bool better =
      wrong_double_bonds(false) <= wrong_before &&
      (severe_after < severe_before ||
       (severe_after == severe_before && after.crossings <= before.crossings && after < before));
  if (!better) {
    for (std::size_t i = 0; i < n; ++i) {
      X(atoms[i]) = old_x[i];
      Y(atoms[i]) = old_y[i];
    }
  }
}

// Two terminal hydrogens/halogens whose bonds cross: one terminal atom moves
// to the crossing point (the first when both are more than 270 units from it,
// else the nearer one).
void Layout::fix_terminal_crossings(const std::vector<int>& atoms) {
  std::vector<std::pair<int, int>> ends;  // (inner atom, terminal atom)
  for (int t : atoms) {
    const int e = atomOf(ct_, t).element;
    if (count_of(t) == 1 && (e == 1 || is_halogen(e))) ends.push_back({nbrs_[t][0], t});
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    for (std::size_t j = i + 1; j < ends.size(); ++j) {
      const auto [a1, t1] = ends[i];
      const auto [a2, t2] = ends[j];
      if (a1 == a2 || a1 == t2 || a2 == t1) continue;
      const double rx = X(t1) - X(a1), ry = Y(t1) - Y(a1);
      const double sx = X(t2) - X(a2), sy = Y(t2) - Y(a2);
      const double denom = rx * sy - ry * sx;
      if (std::fabs(denom) < 1e-9) continue;
      const double qx = X(a2) - X(a1), qy = Y(a2) - Y(a1);
      const double t = (qx * sy - qy * sx) / denom;
      const double u = (qx * ry - qy * rx) / denom;
      if (t < 0 || t > 1 || u < 0 || u > 1) continue;
      const long long cx = std::lround(X(a1) + t * rx), cy = std::lround(Y(a1) + t * ry);
      const long long d1 = (X(t1) - cx) * (X(t1) - cx) + (Y(t1) - cy) * (Y(t1) - cy);
      const long long d2 = (X(t2) - cx) * (X(t2) - cx) + (Y(t2) - cy) * (Y(t2) - cy);
      const int moved =
          (d1 > kTerminalMoveLimit2 && d2 > kTerminalMoveLimit2) || d1 <= d2 ? t1 : t2;
      X(moved) = static_cast<int>(cx);
      Y(moved) = static_cast<int>(cy);
    }
  }
}

void Layout::shorten_terminal_bonds(const std::vector<int>& atoms) {
  for (int t : atoms) {
    if (count_of(t) != 1) continue;
    const int a = nbrs_[t][0];
    if (count_of(a) == 1 && a > t) continue;  // a lone pair of atoms: shorten once
    X(t) = static_cast<int>(std::lround(X(a) + kLayoutTerminalShortening * (X(t) - X(a))));
    Y(t) = static_cast<int>(std::lround(Y(a) + kLayoutTerminalShortening * (Y(t) - Y(a))));
  }
}

}  // namespace Dravin::Implementation
