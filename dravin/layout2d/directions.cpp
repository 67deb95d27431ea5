// Directions of the 2D layout: the grid direction of each new chain bond,
// chosen in the largest free angular gap, in zig-zag, and on the side that a
// cis/trans-marked double bond demands.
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
// Directions.

double Layout::angle(int a, int b) const {
  return std::atan2(double(Y(b) - Y(a)), double(X(b) - X(a)));
}

int Layout::direction(int a, int b) const {
  return wrap_direction(static_cast<int>(std::lround(angle(a, b) / kStep)));
}

std::vector<int> Layout::placed_neighbours(int a, bool skip_fans) const {
  std::vector<int> out;
  for (int b : nbrs_[a]) {
    if (state(b) != kPlaced) continue;
    if (skip_fans && fanned_[b]) continue;
    out.push_back(b);
  }
  return out;
}

// The largest gap between the directions of `placed` around a. Around a ring
// atom a gap outside the rings is preferred unless some gap inside a ring is
// more than 2 steps larger.
bool Layout::gap_for(int a, const std::vector<int>& placed, int* start, int* size) const {
  if (placed.empty()) return false;
  std::vector<std::pair<int, int>> dirs;  // (direction, atom)
  for (int b : placed) dirs.push_back({direction(a, b), b});
  std::sort(dirs.begin(), dirs.end());
  int best = -1, best_size = -1, ring_best = -1, ring_best_size = -1;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const auto& from = dirs[i];
    const auto& to = dirs[(i + 1) % dirs.size()];
    // Sorted directions: the last gap wraps round to the first direction.
    const int gap = i + 1 < dirs.size() ? to.first - from.first
                                        : dirs.front().first + kLayoutDirections - from.first;
    if (gap > best_size) {
      best = static_cast<int>(i);
      best_size = gap;
    }
    const bool inside = dirs.size() > 1 && share_ring(a, from.second, to.second);
    if (!inside && gap > ring_best_size) {
      ring_best = static_cast<int>(i);
      ring_best_size = gap;
    }
  }
  if (in_ring(a) && ring_best >= 0 && best_size - ring_best_size <= 2) {
    best = ring_best;
    best_size = ring_best_size;
  }
  *start = dirs[static_cast<std::size_t>(best)].first;
  *size = best_size;
  return true;
}

bool Layout::linear(int a) const {
  const CTAtom& atom = atomOf(ct_, a);
  int doubles = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == 0) continue;
    if (atom.bondOrder[k] == 3) return true;
    if (atom.bondOrder[k] == 2) ++doubles;
  }
  return doubles >= 2;
}

bool Layout::has_hydrogens(int a) const {
  if (atomOf(ct_, a).nHydrogens > 0) return true;
  for (int b : all_nbrs_[a])
    if (atomOf(ct_, b).element == 1) return true;
  return false;
}

// Side (+1/-1, 0 on the line) of point (x, y) relative to the directed line a->p.
int Layout::side_of(int a, int p, double x, double y) const {
  const double v = double(X(p) - X(a)) * (y - Y(a)) - double(Y(p) - Y(a)) * (x - X(a));
  return (v > 1e-9) - (v < -1e-9);
}

// The side of the line a->p on which b must lie for every cis/trans-marked
// double bond a=p with p drawn; 0 when no such bond constrains b. The marks
// relate the lowest-numbered neighbours at the two ends of the bond.
int Layout::demanded_side(int a, int b) const {
  const CTAtom& atom = atomOf(ct_, a);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int p = atom.nbr[k];
    if (p == 0 || p == b || atom.bondOrder[k] != 2) continue;
    const std::uint32_t marks = atom.bondFlags[k] & (kBondCis | kBondTrans);
    if (marks == 0 || state(p) != kPlaced) continue;
    int sa = 0, sp = 0;
    for (int c : nbrs_[a])
      if (c != p && (sa == 0 || c < sa)) sa = c;
    for (int c : nbrs_[p])
      if (c != a && (sp == 0 || c < sp)) sp = c;
    if (sa == 0 || sp == 0) continue;
    int side_sp = 0;
    if (state(sp) == kPlaced) {
      side_sp = side_of(a, p, X(sp), Y(sp));
    } else {
      for (int c : nbrs_[p]) {
        if (c == a || c == sp || state(c) != kPlaced) continue;
        side_sp = -side_of(a, p, X(c), Y(c));
        break;
      }
    }
    if (side_sp == 0) continue;
    const int want_sa = (marks & kBondCis) ? side_sp : -side_sp;
    return b == sa ? want_sa : -want_sa;
  }
  return 0;
}

void Layout::collect_marked_double_bonds() {
  marked_.clear();
  for (int a : atoms_) {
    const CTAtom& atom = atomOf(ct_, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = atom.nbr[k];
      const std::uint32_t marks = atom.bondFlags[k] & (kBondCis | kBondTrans);
      if (b <= a || b > n_ || atom.bondOrder[k] != 2) continue;
      if (marks != kBondCis && marks != kBondTrans) continue;
      if (count_of(a) < 2 || count_of(b) < 2) continue;
      marked_.push_back({a, b, marks == kBondCis});
    }
  }
}

// Side of the line a->b on which the reference substituent of `end` (its
// lowest-numbered neighbour other than `partner`) lies: +1 or -1, read from
// another drawn substituent (which lies opposite) while the reference is not
// drawn yet; 0 when no substituent of `end` is drawn, 2 when the one read
// lies on the line. Atoms of the piece being attached count as drawn, at
// their piece positions, when `with_piece` is set. A second drawn substituent
// on the reference's side also gives 2: such a drawing shows no configuration.
int Layout::reference_side(int a, int b, int end, int partner, bool with_piece) const {
  auto drawn = [&](int c) { return state(c) == kPlaced || (with_piece && state(c) == kInPiece); };
  auto position = [&](int c) {
    if (state(c) == kInPiece) return Vec2{layoutWork.pieceX[c], layoutWork.pieceY[c]};
    return Vec2{double(X(c)), double(Y(c))};
  };
  int reference = 0;
  for (int c : nbrs_[end])
    if (c != partner && (reference == 0 || c < reference)) reference = c;
  int read = reference, sign = 1;
  if (reference == 0) return 0;
  if (!drawn(reference)) {
    read = 0;
    for (int c : nbrs_[end])
      if (c != partner && c != reference && drawn(c)) read = c;
    if (read == 0) return 0;
    sign = -1;
  }
  const Vec2 pa = position(a), pb = position(b);
  const double dx = pb.x - pa.x, dy = pb.y - pa.y;
  // Side of c, 2 within about half a degree of the bond line.
  auto side = [&](int c) {
    const Vec2 pc = position(c);
    const double v = dx * (pc.y - pa.y) - dy * (pc.x - pa.x);
    if (std::fabs(v) <= 1e-2 * (dx * dx + dy * dy)) return 2;
    return v > 0 ? 1 : -1;
  };
  const int read_side = side(read);
  if (read_side == 2) return 2;
  // A second drawn substituent on the reference's side (or on the line) makes
  // the drawing ambiguous: a reader cannot tell which of the two is cis.
  if (read == reference) {
    for (int c : nbrs_[end]) {
      if (c == partner || c == reference || !drawn(c)) continue;
      if (side(c) != -read_side) return 2;
    }
  }
  return read_side * sign;
}

// Marked double bonds of the molecule whose drawn substituents contradict the
// mark: the two reference substituents on opposite sides of a cis bond or on
// the same side of a trans bond, or one of them on the bond line. Bonds with
// an end or a side not drawn yet do not count.
int Layout::wrong_double_bonds(bool with_piece) const {
  auto drawn = [&](int c) { return state(c) == kPlaced || (with_piece && state(c) == kInPiece); };
  int wrong = 0;
  for (const MarkedDoubleBond& bond : marked_) {
    if (!drawn(bond.a) || !drawn(bond.b)) continue;
    const int side_a = reference_side(bond.a, bond.b, bond.a, bond.b, with_piece);
    const int side_b = reference_side(bond.a, bond.b, bond.b, bond.a, with_piece);
    if (side_a == 0 || side_b == 0) continue;
    if (side_a == 2 || side_b == 2 || (side_a == side_b) != bond.cis) ++wrong;
  }
  return wrong;
}

double Layout::crowding(int b, double x, double y) const {
  double total = 0.0;
  for (int c : atoms_) {
    if (state(c) != kPlaced) continue;
    const double dx = x - X(c), dy = y - Y(c);
    const double d = std::max(std::sqrt(dx * dx + dy * dy), 1.0);
    total += double(weight(c)) * double(weight(b)) / (d / 400.0 * 100.0);
  }
  return total;
}

int Layout::choose_direction(int a, int b) {
  const double length = layoutBondUnits(a, b);
  auto position = [&](int dir, double* x, double* y) {
    *x = X(a) + length * std::cos(dir * kStep);
    *y = Y(a) + length * std::sin(dir * kStep);
  };

  int start = 0, size = 0;
  if (fanned_[b]) {
    const std::vector<int> others = placed_neighbours(a, true);
    int base = 12;
    if (gap_for(a, others, &start, &size)) base = start + size / 2;
    return wrap_direction(base + layoutWork.fanOffset[b]);
  }

  const std::vector<int> placed = placed_neighbours(a, false);
  if (!gap_for(a, placed, &start, &size)) return 12;
  const int total = degree(a);
  // Around a ring atom the hidden hydrogens keep their share of the free gap,
  // so that a substituent and a hydrogen there stand apart as drawn by hand.
  const int reserved = in_ring(a) ? hidden_count(a) : 0;
  const int unplaced = std::max(layoutWork.unplacedNeighbours[a] + reserved, 1);
  int dir;
  if (placed.size() == 1 && (total == 2 || total == 3) && !(total == 2 && linear(a))) {
    // Zig-zag: 120 degrees from the placed bond, on the side a cis/trans mark
    // demands, else opposite to the previous bond (trans chain), else the
    // less crowded side.
    const int d0 = start;
    const int candidates[2] = {wrap_direction(d0 + 16), wrap_direction(d0 - 16)};
    const int p = placed.front();
    int choice = -1;
    const int side = demanded_side(a, b);
    if (side != 0) {
      for (int i = 0; i < 2 && choice < 0; ++i) {
        double x, y;
        position(candidates[i], &x, &y);
        if (side_of(a, p, x, y) == side) choice = i;
      }
    }
    if (choice < 0) {
      std::vector<int> before;
      for (int q : nbrs_[p])
        if (q != a && state(q) == kPlaced) before.push_back(q);
      if (before.size() == 1) {
        const int q_side = side_of(p, a, X(before[0]), Y(before[0]));
        for (int i = 0; i < 2 && choice < 0 && q_side != 0; ++i) {
          double x, y;
          position(candidates[i], &x, &y);
          if (side_of(p, a, x, y) == -q_side) choice = i;
        }
      }
    }
    if (choice < 0) {
      double x0, y0, x1, y1;
      position(candidates[0], &x0, &y0);
      position(candidates[1], &x1, &y1);
      choice = crowding(b, x1, y1) < crowding(b, x0, y0) ? 1 : 0;
    }
    dir = candidates[choice];
  } else {
    dir = wrap_direction(start + size / (unplaced + 1));
  }
  // A fully substituted atom with two bonds left may point either way.
  if (total == 4 && !has_hydrogens(a) && unplaced == 2) {
    double x0, y0, x1, y1;
    position(dir, &x0, &y0);
    position(dir + kLayoutDirections / 2, &x1, &y1);
    if (crowding(b, x1, y1) < crowding(b, x0, y0))
      dir = wrap_direction(dir + kLayoutDirections / 2);
  }
  return dir;
}

}  // namespace Dravin::Implementation
