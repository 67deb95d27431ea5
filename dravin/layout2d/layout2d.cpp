// 2D depiction on an integer grid. Each connected molecule is grown from a
// start ring (or a start bond) piece by piece: whole rings as regular polygons
// aligned on the atoms they share with the drawing, chain atoms one at a time
// in zig-zag along the largest free angular gap. Every ring piece is tried in
// both mirror orientations and kept in the one with less overlap; afterwards
// bond crossings and close contacts are removed by mirroring and rotating the
// branches beyond acyclic bonds, terminal bonds are shortened, and the
// molecules are stacked one above the other. A cis/trans mark on a double
// bond outranks all of these: it picks the zig-zag side and the mirror
// orientation of a ring attached at the bond, and no repair may undo it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

constexpr double kPi = 3.14159265358979323846;
/// One direction step, 7.5 degrees.
constexpr double kStep = 2.0 * kPi / kLayoutDirections;
/// Full circle as the polygon templates write it.
constexpr double kTemplateCircle = 6.283;
/// 640^2: the numerator of the overlap penalty.
constexpr double kPenaltyScale = 409600.0;
/// Two atoms closer than half a standard bond count as a clash.
constexpr double kClashDistance = 0.5 * kLayoutBondUnits;
/// Pair tests the crossing repairs may spend on one molecule (about a second):
/// large crowded trees without a clean drawing stop repairing there.
constexpr double kRepairEffort = 4e8;
/// Largest molecule that the spring relaxation of clashes is run on.
constexpr std::size_t kRelaxMaxAtoms = 400;
/// Terminal atoms farther than this (squared: 270^2) from a crossing point.
constexpr long long kTerminalMoveLimit2 = 72900;

enum Placement { kUnplaced = 0, kPlaced = 1, kInPiece = 2 };

bool is_halogen(int element) {
  return element == 9 || element == 17 || element == 35 || element == 53;
}

int wrap_direction(int d) {
  d %= kLayoutDirections;
  return d < 0 ? d + kLayoutDirections : d;
}

struct Point {
  double x = 0.0, y = 0.0;
};

/// Reflection of p across the line through o with unit direction t.
Point reflect(Point p, Point o, Point t) {
  const double dx = p.x - o.x, dy = p.y - o.y;
  const double along = dx * t.x + dy * t.y;
  return {o.x + 2.0 * along * t.x - dx, o.y + 2.0 * along * t.y - dy};
}

/// Sign of the cross product (b - a) x (c - a) on the integer grid.
int orientation(long long ax, long long ay, long long bx, long long by, long long cx,
                long long cy) {
  const long long v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  return (v > 0) - (v < 0);
}

bool on_segment(long long ax, long long ay, long long bx, long long by, long long px,
                long long py) {
  return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
         py <= std::max(ay, by);
}

/// Central angle of a circular arc over a chord of length `chord` whose
/// length is `arc` (0 when the arc is not longer than the chord).
double natural_arc_angle(double chord, double arc) {
  if (chord <= 0 || arc <= chord) return 0.0;
  double lo = 1e-6, hi = 2 * kPi - 1e-6;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    const double length = chord / (2 * std::sin(mid / 2)) * mid;
    (length < arc ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

/// Point at fraction t along the arc from a to b that spans the central angle
/// `theta` (signed: the arc bulges to the left of a->b for theta > 0); a
/// straight segment for theta 0.
Point arc_point(Point a, Point b, double theta, double t) {
  if (std::fabs(theta) < 1e-9) return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  const double cx = b.x - a.x, cy = b.y - a.y;
  const double chord = std::hypot(cx, cy);
  const double half = std::fabs(theta) / 2;
  const double radius = chord / (2 * std::sin(half));
  // Centre on the perpendicular bisector, on the side opposite the bulge.
  const double nx = -cy / chord, ny = cx / chord;  // left normal
  const double sign = theta > 0 ? 1.0 : -1.0;
  const double to_centre = radius * std::cos(half);
  const Point centre{(a.x + b.x) / 2 - sign * nx * to_centre,
                     (a.y + b.y) / 2 - sign * ny * to_centre};
  const double start = std::atan2(a.y - centre.y, a.x - centre.x);
  const double swept = -sign * std::fabs(theta) * t;
  return {centre.x + radius * std::cos(start + swept), centre.y + radius * std::sin(start + swept)};
}

/// Layout score: bond crossings first, then clashing atom pairs, then the
/// summed overlap penalty. Lower is better, compared in that order.
struct Score {
  long long crossings = 0;
  long long clashes = 0;
  double penalty = 0.0;
  bool operator<(const Score& o) const {
    if (crossings != o.crossings) return crossings < o.crossings;
    if (clashes != o.clashes) return clashes < o.clashes;
    return penalty < o.penalty - 1e-6;
  }
};

/// One layout2D() run over currentCT.
class Layout {
 public:
  explicit Layout(_CT* ct) : ct_(ct), n_(ct->nAtoms) {}

  int run();

 private:
  // Set-up.
  bool within_limits();
  void prepare_atoms();
  void compute_weights();
  void compute_fans();

  // One connected molecule.
  void layout_component(const std::vector<int>& atoms);
  void start_component(const std::vector<int>& atoms);
  bool attach_next_ring(const std::vector<int>& atoms);
  bool grow_chain(const std::vector<int>& atoms, bool strict);
  void attach_ring(int r);
  std::vector<std::array<int, 2>> macrocycle_template(int r, int run_start, int run_length,
                                                      bool* shaped) const;
  Score piece_score(const std::vector<int>& members, const std::vector<int>& piece,
                    const std::vector<Point>& pos, bool lookahead) const;
  void place_atom(int a, int x, int y);

  // Directions.
  int direction(int a, int b) const;
  double angle(int a, int b) const;
  std::vector<int> placed_neighbours(int a, bool skip_fans) const;
  bool gap_for(int a, const std::vector<int>& placed, int* start, int* size) const;
  int choose_direction(int a, int b);
  int demanded_side(int a, int b) const;
  void collect_marked_double_bonds();
  int reference_side(int a, int b, int end, int partner, bool with_piece) const;
  int wrong_double_bonds(bool with_piece) const;
  int side_of(int a, int p, double x, double y) const;
  double crowding(int b, double x, double y) const;
  bool linear(int a) const;
  bool has_hydrogens(int a) const;

  // Post-processing.
  Score score(const std::vector<int>& atoms) const;
  long long crossing_score(const std::vector<int>& atoms) const;
  std::vector<int> beyond(int parent, int child) const;
  bool joint_side(int parent, int child, std::vector<int>* side, std::vector<char>* mask) const;
  Score moving_score(const std::vector<int>& side, const std::vector<char>& mask) const;
  std::vector<char> trouble_atoms() const;
  bool bonds_cross(int a1, int b1, int a2, int b2) const;
  void mirror_branch(const std::vector<int>& branch, int parent, int child);
  void rotate_branch(const std::vector<int>& branch, int pivot, double radians);
  void repair_by_mirroring(const std::vector<int>& atoms);
  void repair_by_rotation(const std::vector<int>& atoms);
  void relax_clashes(const std::vector<int>& atoms);
  int severe_clashes(const std::vector<int>& atoms, const std::vector<int>& xs,
                     const std::vector<int>& ys) const;
  void fix_terminal_crossings(const std::vector<int>& atoms);
  void shorten_terminal_bonds(const std::vector<int>& atoms);

  bool bonded(int a, int b) const {
    const auto& list = nbrs_[static_cast<std::size_t>(a)];
    return std::find(list.begin(), list.end(), b) != list.end();
  }
  int state(int a) const { return atomOf(ct_, a).atomWord6; }
  void set_state(int a, int s) { atomOf(ct_, a).atomWord6 = s; }
  bool in_ring(int a) const { return !rings_of_[static_cast<std::size_t>(a)].empty(); }
  bool in_undrawn_ring(int a) const {
    for (int r : rings_of_[static_cast<std::size_t>(a)])
      if (!ring_drawn_[static_cast<std::size_t>(r)]) return true;
    return false;
  }
  int undrawn_ring_count(int a) const {
    int count = 0;
    for (int r : rings_of_[static_cast<std::size_t>(a)])
      if (!ring_drawn_[static_cast<std::size_t>(r)]) ++count;
    return count;
  }
  bool share_ring(int a, int b, int c) const {
    for (int r : rings_of_[static_cast<std::size_t>(a)]) {
      const auto& m = members_[static_cast<std::size_t>(r)];
      if (std::find(m.begin(), m.end(), b) != m.end() &&
          std::find(m.begin(), m.end(), c) != m.end())
        return true;
    }
    return false;
  }
  int& X(int a) { return layoutWork.x[static_cast<std::size_t>(a)]; }
  int& Y(int a) { return layoutWork.y[static_cast<std::size_t>(a)]; }
  int X(int a) const { return layoutWork.x[static_cast<std::size_t>(a)]; }
  int Y(int a) const { return layoutWork.y[static_cast<std::size_t>(a)]; }
  int count_of(int a) const { return layoutWork.neighbourCount[static_cast<std::size_t>(a)]; }
  float weight(int a) const { return layoutWork.weight[static_cast<std::size_t>(a)]; }

  _CT* ct_;
  int n_;
  std::vector<std::vector<int>> nbrs_;      // per atom, bonded atoms
  std::vector<std::vector<int>> members_;   // per ring (1-based), atoms in ring order
  std::vector<std::vector<int>> rings_of_;  // per atom, every ring holding it
  std::vector<char> ring_drawn_;
  std::vector<char> fanned_;
  std::vector<std::pair<int, int>> joints_;  // acyclic bonds (placed atom, new atom)
  std::vector<int> atoms_;                   // the molecule being drawn
  std::vector<std::pair<int, int>> bonds_;   // its bonds (lower, higher atom)
  struct MarkedDoubleBond {
    int a, b;  // the two ends, a < b
    bool cis;  // reference substituents on the same side (else opposite)
  };
  std::vector<MarkedDoubleBond> marked_;  // its cis/trans-marked double bonds
  mutable double effort_ = 0.0;           // pair tests spent on repairs
};

// ---------------------------------------------------------------------------
// Polygon templates.

void build_templates() {
  if (!ringTemplates2D.empty()) return;
  ringTemplates2D.resize(kLayoutMaxRingSize + 1);
  for (int size = 3; size <= kLayoutMaxRingSize; ++size) {
    const double radius = 5.0 * size * 128.0 / kTemplateCircle;
    auto& polygon = ringTemplates2D[static_cast<std::size_t>(size)];
    polygon.resize(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k) {
      const double a = k * kTemplateCircle / size;
      polygon[static_cast<std::size_t>(k)] = {static_cast<int>(std::lround(radius * std::sin(a))),
                                              static_cast<int>(std::lround(radius * std::cos(a)))};
    }
  }
}

void ensure_work_arrays(int atoms) {
  Layout2DWork& w = layoutWork;
  const std::size_t size = static_cast<std::size_t>(std::max(atoms, kLayoutMaxAtoms)) + 1;
  if (!w.allocated || w.x.size() < size) {
    w.x.assign(size, 0);
    w.y.assign(size, 0);
    w.pieceX.assign(size, 0.0);
    w.pieceY.assign(size, 0.0);
    w.unplacedNeighbours.assign(size, 0);
    w.neighbourCount.assign(size, 0);
    w.terminalHX.assign(size, 0);
    w.smallGroup.assign(size, 0);
    w.fanOffset.assign(size, 0);
    w.rings.assign(size, {0, 0, 0, 0});
    w.ringCount.assign(size, 0);
    w.weight.assign(size, 0.0f);
    w.allocated = true;
    return;
  }
  std::fill(w.x.begin(), w.x.end(), 0);
  std::fill(w.y.begin(), w.y.end(), 0);
  std::fill(w.pieceX.begin(), w.pieceX.end(), 0.0);
  std::fill(w.pieceY.begin(), w.pieceY.end(), 0.0);
  std::fill(w.unplacedNeighbours.begin(), w.unplacedNeighbours.end(), 0);
  std::fill(w.neighbourCount.begin(), w.neighbourCount.end(), 0);
  std::fill(w.terminalHX.begin(), w.terminalHX.end(), 0);
  std::fill(w.smallGroup.begin(), w.smallGroup.end(), 0);
  std::fill(w.fanOffset.begin(), w.fanOffset.end(), 0);
  std::fill(w.rings.begin(), w.rings.end(), std::array<int, 4>{0, 0, 0, 0});
  std::fill(w.ringCount.begin(), w.ringCount.end(), 0);
  std::fill(w.weight.begin(), w.weight.end(), 0.0f);
}

// ---------------------------------------------------------------------------
// Set-up.

bool Layout::within_limits() {
  if (nRings > kLayoutMaxRings) {
    message("ERROR layout2D(): Too many rings (should be <100)\n");
    return false;
  }
  if (n_ > kLayoutMaxAtoms) return false;
  for (int r = 1; r <= nRings; ++r) {
    if (ringSize(r) > kLayoutMaxRingSize) return false;
  }
  for (int r = 1; r <= nRings; ++r) {
    const int* m = ringMembers(r);
    for (int i = 0; i < ringSize(r); ++i) {
      const CTAtom& atom = atomOf(ct_, m[i]);
      int real = 0;
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int b = atom.nbr[k];
        if (b > 0 && b <= n_ && atomOf(ct_, b).element < kFirstPseudoElement) ++real;
      }
      if (real > 4) return false;
    }
  }
  return true;
}

void Layout::prepare_atoms() {
  Layout2DWork& w = layoutWork;
  nbrs_.assign(static_cast<std::size_t>(n_) + 1, {});
  for (int a = 1; a <= n_; ++a) {
    const CTAtom& atom = atomOf(ct_, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = atom.nbr[k];
      if (b > 0 && b <= n_ && b != a) nbrs_[static_cast<std::size_t>(a)].push_back(b);
    }
    w.neighbourCount[static_cast<std::size_t>(a)] =
        static_cast<int>(nbrs_[static_cast<std::size_t>(a)].size());
    w.unplacedNeighbours[static_cast<std::size_t>(a)] =
        w.neighbourCount[static_cast<std::size_t>(a)];
  }
  for (int a = 1; a <= n_; ++a) {
    int terminal_hx = 0, terminal_h = 0, terminal_any = 0;
    for (int b : nbrs_[static_cast<std::size_t>(a)]) {
      if (count_of(b) != 1) continue;
      ++terminal_any;
      const int e = atomOf(ct_, b).element;
      if (e == 1) ++terminal_h;
      if (e == 1 || is_halogen(e)) ++terminal_hx;
    }
    w.terminalHX[static_cast<std::size_t>(a)] = terminal_hx;
    const int count = count_of(a);
    w.smallGroup[static_cast<std::size_t>(a)] = (count == 4 && terminal_hx == 3) ||
                                                (count == 2 && terminal_h == 1) ||
                                                (count == 2 && terminal_any >= 1);
  }

  members_.assign(static_cast<std::size_t>(nRings) + 1, {});
  rings_of_.assign(static_cast<std::size_t>(n_) + 1, {});
  ring_drawn_.assign(static_cast<std::size_t>(nRings) + 1, 0);
  for (int r = 1; r <= nRings; ++r) {
    const int* m = ringMembers(r);
    for (int i = 0; i < ringSize(r); ++i) {
      const int a = m[i];
      if (a < 1 || a > n_) continue;
      members_[static_cast<std::size_t>(r)].push_back(a);
      rings_of_[static_cast<std::size_t>(a)].push_back(r);
      int& count = w.ringCount[static_cast<std::size_t>(a)];
      if (count < 4) w.rings[static_cast<std::size_t>(a)][static_cast<std::size_t>(count)] = r;
      ++count;
    }
  }
  for (int a = 1; a <= n_; ++a) set_state(a, kUnplaced);
}

// Centrality: ring and chain atoms deep inside the molecule weigh most, so the
// growth follows the backbone first and side groups fill the remaining gaps.
void Layout::compute_weights() {
  std::vector<double> w(static_cast<std::size_t>(n_) + 1, 0.0), next;
  for (int a = 1; a <= n_; ++a) {
    const bool terminal = count_of(a) <= 1;
    if (terminal) {
      w[static_cast<std::size_t>(a)] = atomOf(ct_, a).element == 1 ? 0.1 : 0.2;
      continue;
    }
    double start = 0.0;
    for (int b : nbrs_[static_cast<std::size_t>(a)]) {
      if (count_of(b) > 1) {
        start += 1.0;
      } else if (atomOf(ct_, b).element == 1) {
        start += 0.1;
      } else if (is_halogen(atomOf(ct_, b).element)) {
        start += 0.2;
      }
    }
    w[static_cast<std::size_t>(a)] = start;
  }
  for (int round = 0; round < 4; ++round) {
    next = w;
    for (int a = 1; a <= n_; ++a) {
      if (count_of(a) <= 1) continue;  // tripled and divided by 3: unchanged
      double sum = w[static_cast<std::size_t>(a)];
      for (int b : nbrs_[static_cast<std::size_t>(a)]) sum += w[static_cast<std::size_t>(b)];
      next[static_cast<std::size_t>(a)] = sum / 3.0;
    }
    w.swap(next);
  }
  for (int a = 1; a <= n_; ++a)
    layoutWork.weight[static_cast<std::size_t>(a)] =
        static_cast<float>(w[static_cast<std::size_t>(a)]);
}

// Terminal hydrogens on a four-bonded atom (and halogens when that atom is in
// a ring) share one direction, spread by offsets 0, +6, -6 steps (or +6, -6
// for an even count) so that they fan out instead of overlapping.
void Layout::compute_fans() {
  fanned_.assign(static_cast<std::size_t>(n_) + 1, 0);
  for (int a = 1; a <= n_; ++a) {
    if (count_of(a) != 4) continue;
    std::vector<int> fans;
    for (int b : nbrs_[static_cast<std::size_t>(a)]) {
      if (count_of(b) != 1) continue;
      const int e = atomOf(ct_, b).element;
      if (e == 1 || (is_halogen(e) && in_ring(a))) fans.push_back(b);
    }
    if (fans.size() < 2) continue;
    const bool odd = fans.size() % 2 == 1;
    for (std::size_t i = 0; i < fans.size(); ++i) {
      int offset;
      if (odd) {
        offset = i == 0 ? 0 : static_cast<int>((i + 1) / 2) * 6 * (i % 2 == 1 ? 1 : -1);
      } else {
        offset = static_cast<int>(i / 2 + 1) * 6 * (i % 2 == 0 ? 1 : -1);
      }
      layoutWork.fanOffset[static_cast<std::size_t>(fans[i])] = offset;
      fanned_[static_cast<std::size_t>(fans[i])] = 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Growth.

void Layout::place_atom(int a, int x, int y) {
  X(a) = x;
  Y(a) = y;
  set_state(a, kPlaced);
  for (int b : nbrs_[static_cast<std::size_t>(a)])
    --layoutWork.unplacedNeighbours[static_cast<std::size_t>(b)];
}

void Layout::start_component(const std::vector<int>& atoms) {
  // Start ring: the smallest ring of the atom in most rings (ties: smaller ring).
  int best_atom = 0, best_count = 0, best_size = 0;
  for (int a : atoms) {
    const int count = std::min(layoutWork.ringCount[static_cast<std::size_t>(a)], 4);
    if (count == 0) continue;
    int smallest = 0;
    for (int r : rings_of_[static_cast<std::size_t>(a)]) {
      const int size = static_cast<int>(members_[static_cast<std::size_t>(r)].size());
      if (smallest == 0 || size < smallest) smallest = size;
    }
    if (count > best_count || (count == best_count && smallest < best_size)) {
      best_atom = a;
      best_count = count;
      best_size = smallest;
    }
  }
  if (best_atom != 0) {
    int ring = 0;
    for (int r : rings_of_[static_cast<std::size_t>(best_atom)]) {
      if (ring == 0 || members_[static_cast<std::size_t>(r)].size() <
                           members_[static_cast<std::size_t>(ring)].size())
        ring = r;
    }
    const auto& m = members_[static_cast<std::size_t>(ring)];
    const auto& polygon = ringTemplates2D[m.size()];
    for (std::size_t i = 0; i < m.size(); ++i) place_atom(m[i], polygon[i][0], polygon[i][1]);
    ring_drawn_[static_cast<std::size_t>(ring)] = 1;
    return;
  }

  // Acyclic: a chain end (an atom whose neighbours but one are terminal) and
  // its most connected neighbour form the first bond, pointing up.
  int first = 0, second = 0;
  for (int a : atoms) {
    if (count_of(a) <= 1 || layoutWork.unplacedNeighbours[static_cast<std::size_t>(a)] == 0)
      continue;
    int inner = 0;
    for (int b : nbrs_[static_cast<std::size_t>(a)])
      if (count_of(b) > 1) ++inner;
    if (inner > 1) continue;
    first = a;
    for (int b : nbrs_[static_cast<std::size_t>(a)])
      if (second == 0 || count_of(b) > count_of(second)) second = b;
    break;
  }
  if (first == 0) {
    for (int a : atoms) {
      if (layoutWork.unplacedNeighbours[static_cast<std::size_t>(a)] == 1) {
        first = a;
        second = nbrs_[static_cast<std::size_t>(a)][0];
        break;
      }
    }
  }
  if (first == 0) {
    place_atom(atoms.front(), 0, 0);
    return;
  }
  place_atom(first, 0, 0);
  const double length = layoutBondUnits(first, second);
  place_atom(second, 0, static_cast<int>(std::lround(length)));
  joints_.push_back({first, second});
}

void Layout::layout_component(const std::vector<int>& atoms) {
  joints_.clear();
  effort_ = 0.0;
  atoms_ = atoms;
  bonds_.clear();
  for (int a : atoms)
    for (int b : nbrs_[static_cast<std::size_t>(a)])
      if (a < b) bonds_.push_back({a, b});
  collect_marked_double_bonds();
  start_component(atoms);
  for (;;) {
    bool left = false;
    for (int a : atoms)
      if (state(a) == kUnplaced) left = true;
    if (!left) break;
    if (attach_next_ring(atoms)) continue;
    if (grow_chain(atoms, true)) continue;
    if (grow_chain(atoms, false)) continue;
    // Nothing reachable from the drawing (the component test makes this
    // impossible for a consistent CT): start the rest beside it.
    int lowest = 0;
    for (int a : atoms)
      if (state(a) == kPlaced && (lowest == 0 || Y(a) < Y(lowest))) lowest = a;
    for (int a : atoms) {
      if (state(a) != kUnplaced) continue;
      place_atom(a, lowest ? X(lowest) : 0, (lowest ? Y(lowest) : 0) - kLayoutBondUnits);
      break;
    }
  }
  repair_by_mirroring(atoms);
  repair_by_rotation(atoms);
  relax_clashes(atoms);
  fix_terminal_crossings(atoms);
  shorten_terminal_bonds(atoms);
}

bool Layout::attach_next_ring(const std::vector<int>& atoms) {
  (void)atoms;
  int best = 0;
  int best_key[4] = {0, 0, 0, 0};
  for (int r = 1; r <= nRings; ++r) {
    if (ring_drawn_[static_cast<std::size_t>(r)]) continue;
    const auto& m = members_[static_cast<std::size_t>(r)];
    int placed = 0, busiest = -1;
    for (int a : m) {
      if (state(a) != kPlaced) continue;
      ++placed;
      if (layoutWork.unplacedNeighbours[static_cast<std::size_t>(a)] > 0)
        busiest = std::max(busiest, undrawn_ring_count(a));
    }
    if (placed == static_cast<int>(m.size())) {
      ring_drawn_[static_cast<std::size_t>(r)] = 1;  // closed by its neighbours
      continue;
    }
    if (busiest < 0) continue;
    // Keys, each larger is better: busier atom, fused, fewer new atoms, smaller.
    const int key[4] = {busiest, placed >= 2 ? 1 : 0, -(static_cast<int>(m.size()) - placed),
                        -static_cast<int>(m.size())};
    if (best == 0 || std::lexicographical_compare(best_key, best_key + 4, key, key + 4)) {
      best = r;
      std::copy(key, key + 4, best_key);
    }
  }
  if (best == 0) return false;
  attach_ring(best);
  return true;
}

// How a ring piece at `pos` (indexed like `members`; `piece` lists the new
// members) fits the drawing: crossings of its bonds with drawn bonds, new
// atoms closer than half a bond to drawn atoms, and the overlap penalty.
Score Layout::piece_score(const std::vector<int>& members, const std::vector<int>& piece,
                          const std::vector<Point>& pos, bool lookahead) const {
  Score s;
  std::vector<Point> where(static_cast<std::size_t>(n_) + 1);
  for (int d : atoms_)
    if (state(d) == kPlaced) where[static_cast<std::size_t>(d)] = {double(X(d)), double(Y(d))};
  for (int i : piece)
    where[static_cast<std::size_t>(members[static_cast<std::size_t>(i)])] =
        pos[static_cast<std::size_t>(i)];
  std::vector<std::pair<int, int>> fresh, drawn;
  for (int d : atoms_) {
    const bool new_d = state(d) == kInPiece;
    if (state(d) == kUnplaced) continue;
    for (int b : nbrs_[static_cast<std::size_t>(d)]) {
      if (b < d || state(b) == kUnplaced) continue;
      if (new_d || state(b) == kInPiece) {
        fresh.push_back({d, b});
      } else {
        drawn.push_back({d, b});
      }
    }
  }
  auto cross = [&](Point p1, Point p2, Point q1, Point q2) {
    auto orient = [](Point a, Point b, Point c) {
      const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      return (v > 1e-6) - (v < -1e-6);
    };
    return orient(p1, p2, q1) * orient(p1, p2, q2) < 0 &&
           orient(q1, q2, p1) * orient(q1, q2, p2) < 0;
  };
  for (const auto& [a1, b1] : fresh) {
    for (const auto& [a2, b2] : drawn) {
      if (a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2) continue;
      if (cross(where[static_cast<std::size_t>(a1)], where[static_cast<std::size_t>(b1)],
                where[static_cast<std::size_t>(a2)], where[static_cast<std::size_t>(b2)]))
        ++s.crossings;
    }
  }
  for (int i : piece) {
    const int a = members[static_cast<std::size_t>(i)];
    const Point q = pos[static_cast<std::size_t>(i)];
    for (int d : atoms_) {
      if (d == a || state(d) == kUnplaced || bonded(a, d)) continue;
      const Point o = where[static_cast<std::size_t>(d)];
      const double d2 = (q.x - o.x) * (q.x - o.x) + (q.y - o.y) * (q.y - o.y);
      if (d2 < kClashDistance * kClashDistance) ++s.clashes;
      if (state(d) == kPlaced) s.penalty += kPenaltyScale / (d2 + 1.0);
    }
  }
  if (!lookahead) return s;
  // Rings with every atom in place, for the test whether a substituent would
  // start inside one of them.
  std::vector<int> closed_rings;
  for (int q = 1; q <= nRings; ++q) {
    bool complete = true;
    for (int a : members_[static_cast<std::size_t>(q)])
      if (state(a) == kUnplaced) complete = false;
    if (complete) closed_rings.push_back(q);
  }
  auto inside_ring = [&](Point q, int ring) {
    const auto& ms = members_[static_cast<std::size_t>(ring)];
    bool in = false;
    for (std::size_t i = 0, j = ms.size() - 1; i < ms.size(); j = i++) {
      const Point u = where[static_cast<std::size_t>(ms[i])];
      const Point v = where[static_cast<std::size_t>(ms[j])];
      if ((u.y > q.y) != (v.y > q.y) && q.x < (v.x - u.x) * (q.y - u.y) / (v.y - u.y) + u.x)
        in = !in;
    }
    return in;
  };
  // Room for the substituents still to come: each ring atom with unplaced
  // neighbours gets stand-ins spread over its largest free gap, scored like
  // atoms.
  for (int c : members) {
    int waiting = 0;
    for (int b : nbrs_[static_cast<std::size_t>(c)])
      if (state(b) == kUnplaced) ++waiting;
    if (waiting == 0) continue;
    const Point o = where[static_cast<std::size_t>(c)];
    std::vector<double> angles;
    for (int b : nbrs_[static_cast<std::size_t>(c)]) {
      if (state(b) == kUnplaced) continue;
      const Point t = where[static_cast<std::size_t>(b)];
      angles.push_back(std::atan2(t.y - o.y, t.x - o.x));
    }
    if (angles.empty()) continue;
    std::sort(angles.begin(), angles.end());
    double gap_start = angles.back(), gap = angles.front() + 2 * kPi - angles.back();
    for (std::size_t k = 0; k + 1 < angles.size(); ++k) {
      if (angles[k + 1] - angles[k] > gap) {
        gap = angles[k + 1] - angles[k];
        gap_start = angles[k];
      }
    }
    for (int j = 1; j <= waiting; ++j) {
      const double t = gap_start + gap * j / (waiting + 1);
      const Point q{o.x + 448.0 * std::cos(t), o.y + 448.0 * std::sin(t)};
      // A substituent that must leave through a drawn bond (a bridge atom
      // walled in by its ring) crosses it whatever comes later; one that
      // starts inside a ring is likely to.
      for (int q2 : closed_rings)
        if (inside_ring(q, q2)) ++s.clashes;
      for (const auto* list : {&fresh, &drawn}) {
        for (const auto& [a2, b2] : *list) {
          if (a2 == c || b2 == c) continue;
          if (cross(o, q, where[static_cast<std::size_t>(a2)], where[static_cast<std::size_t>(b2)]))
            ++s.crossings;
        }
      }
      for (int d : atoms_) {
        if (d == c || state(d) == kUnplaced) continue;
        const Point w = where[static_cast<std::size_t>(d)];
        const double d2 = (q.x - w.x) * (q.x - w.x) + (q.y - w.y) * (q.y - w.y);
        if (d2 < kClashDistance * kClashDistance) ++s.clashes;
        s.penalty += kPenaltyScale / (d2 + 1.0);
      }
    }
  }
  return s;
}

// Template of a large ring that smaller undrawn rings cross at three or more
// consecutive atoms (meta- and para-bridged rings of cyclophanes, the pyrroles
// of porphyrins). A regular polygon would squeeze those rings into its
// perimeter; instead each such path becomes one chord of the outline, the
// outline's vertices lie on one circle (its radius solves sum of
// 2 asin(l_k / 2R) = 2 pi over the side and chord lengths) and the path atoms
// keep the small ring's polygon shape, bent towards the inside so the rest of
// the small ring can follow outside. A drawn path of three or more atoms that
// the large ring is attached to (`run_length` atoms from position
// `run_start`) is a chord of its drawn length. Any other ring gets its regular
// polygon; `shaped` tells which.
std::vector<std::array<int, 2>> Layout::macrocycle_template(int r, int run_start, int run_length,
                                                            bool* shaped) const {
  const auto& m = members_[static_cast<std::size_t>(r)];
  const int n = static_cast<int>(m.size());
  const auto& regular = ringTemplates2D[static_cast<std::size_t>(n)];
  *shaped = false;
  if (n < 8) return regular;
  std::vector<int> position(static_cast<std::size_t>(n_) + 1, -1);
  for (int i = 0; i < n; ++i)
    position[static_cast<std::size_t>(m[static_cast<std::size_t>(i)])] = i;
  struct Bead {
    int first, length, ring_size;  // start position in m, path atoms, small ring size
  };
  std::vector<Bead> beads;
  std::vector<char> used(static_cast<std::size_t>(n), 0);
  if (run_length >= 3 && run_length < n) {
    for (int k = 0; k < run_length; ++k)
      used[static_cast<std::size_t>((run_start + k) % n)] = (k == 0 || k == run_length - 1) ? 1 : 2;
  }
  for (int q = 1; q <= nRings; ++q) {
    if (q == r || ring_drawn_[static_cast<std::size_t>(q)]) continue;
    const auto& small = members_[static_cast<std::size_t>(q)];
    const int sq = static_cast<int>(small.size());
    if (sq >= n || sq > 8) continue;
    bool any_placed = false;
    std::vector<char> shared(static_cast<std::size_t>(n), 0);
    int count = 0;
    for (int a : small) {
      if (state(a) != kUnplaced) any_placed = true;
      const int i = position[static_cast<std::size_t>(a)];
      if (i >= 0) {
        shared[static_cast<std::size_t>(i)] = 1;
        ++count;
      }
    }
    if (any_placed || count < 3 || count >= sq) continue;
    // The shared atoms must form one run along the large ring.
    int first = -1;
    for (int i = 0; i < n; ++i)
      if (shared[static_cast<std::size_t>(i)] && !shared[static_cast<std::size_t>((i + n - 1) % n)])
        first = i;
    if (first < 0) continue;
    int run = 0;
    while (run < n && shared[static_cast<std::size_t>((first + run) % n)]) ++run;
    if (run != count) continue;
    bool overlaps = false;
    for (int k = 0; k < run; ++k)
      if (used[static_cast<std::size_t>((first + k) % n)]) overlaps = true;
    // Neighbouring beads may share an end atom but no inner atom.
    if (overlaps) {
      int inner_overlap = 0;
      for (int k = 1; k + 1 < run; ++k)
        if (used[static_cast<std::size_t>((first + k) % n)]) ++inner_overlap;
      if (inner_overlap > 0 || used[static_cast<std::size_t>(first)] == 2 ||
          used[static_cast<std::size_t>((first + run - 1) % n)] == 2)
        continue;
    }
    for (int k = 0; k < run; ++k) {
      char& u = used[static_cast<std::size_t>((first + k) % n)];
      u = (k == 0 || k == run - 1) ? std::max<char>(u, 1) : 2;
    }
    beads.push_back({first, run, sq});
  }
  if (beads.empty()) return regular;
  const bool drawn_chord = run_length >= 3 && run_length < n;

  // Outline: edges between consecutive outline vertices, each a ring side or
  // a bead chord.
  const double side = 2.0 * (5.0 * n * 128.0 / kTemplateCircle) * std::sin(kPi / n);
  std::vector<double> edge(static_cast<std::size_t>(n), side);  // edge leaving position i
  std::vector<char> inner(static_cast<std::size_t>(n), 0);      // bead atom off the outline
  for (const Bead& b : beads) {
    const double rs = 5.0 * b.ring_size * 128.0 / kTemplateCircle;
    edge[static_cast<std::size_t>(b.first)] =
        2.0 * rs * std::sin(kPi * (b.length - 1) / b.ring_size);
    for (int k = 1; k + 1 < b.length; ++k) inner[static_cast<std::size_t>((b.first + k) % n)] = 1;
  }
  if (drawn_chord) {
    const int s = m[static_cast<std::size_t>(run_start)];
    const int e = m[static_cast<std::size_t>((run_start + run_length - 1) % n)];
    edge[static_cast<std::size_t>(run_start)] =
        std::hypot(double(X(e) - X(s)), double(Y(e) - Y(s)));
    for (int k = 1; k + 1 < run_length; ++k)
      inner[static_cast<std::size_t>((run_start + k) % n)] = 1;
  }
  std::vector<double> lengths;
  double longest = 0.0, total = 0.0;
  for (int i = 0; i < n; ++i) {
    if (inner[static_cast<std::size_t>(i)]) continue;
    lengths.push_back(edge[static_cast<std::size_t>(i)]);
    longest = std::max(longest, edge[static_cast<std::size_t>(i)]);
    total += edge[static_cast<std::size_t>(i)];
  }
  auto turn = [&](double radius) {
    double sum = 0.0;
    for (double l : lengths) sum += 2.0 * std::asin(std::min(1.0, l / (2.0 * radius)));
    return sum;
  };
  if (lengths.size() < 3 || turn(longest / 2.0) < 2.0 * kPi) return regular;
  double lo = longest / 2.0, hi = total;
  for (int it = 0; it < 100; ++it) {
    const double mid = (lo + hi) / 2.0;
    (turn(mid) > 2.0 * kPi ? lo : hi) = mid;
  }
  const double radius = (lo + hi) / 2.0;

  std::vector<Point> pos(static_cast<std::size_t>(n));
  double theta = 0.0;
  for (int i = 0; i < n; ++i) {
    if (inner[static_cast<std::size_t>(i)]) continue;
    pos[static_cast<std::size_t>(i)] = {radius * std::sin(theta), radius * std::cos(theta)};
    theta += 2.0 * std::asin(std::min(1.0, edge[static_cast<std::size_t>(i)] / (2.0 * radius)));
  }
  // Path atoms of each bead on the small ring's circle through the chord ends,
  // the path bulging towards the centre of the outline.
  for (const Bead& b : beads) {
    const Point a = pos[static_cast<std::size_t>(b.first)];
    const Point e = pos[static_cast<std::size_t>((b.first + b.length - 1) % n)];
    const double rs = 5.0 * b.ring_size * 128.0 / kTemplateCircle;
    const double chord = std::hypot(e.x - a.x, e.y - a.y);
    if (chord <= 0.0) return regular;
    const Point u{(e.x - a.x) / chord, (e.y - a.y) / chord};
    const Point mid{(a.x + e.x) / 2.0, (a.y + e.y) / 2.0};
    Point w{-u.y, u.x};
    if (w.x * -mid.x + w.y * -mid.y < 0) w = {-w.x, -w.y};  // towards the outline's centre
    const double step = 2.0 * kPi / b.ring_size;
    const double h = rs * std::cos(kPi * (b.length - 1) / b.ring_size);
    const Point centre{mid.x - w.x * h, mid.y - w.y * h};
    const double start = std::atan2(a.y - centre.y, a.x - centre.x);
    // Sweep so that the path passes the inner side.
    double sense = 1.0;
    {
      const double probe = start + step;
      const Point v{centre.x + rs * std::cos(probe), centre.y + rs * std::sin(probe)};
      const Point v2{centre.x + rs * std::cos(start - step),
                     centre.y + rs * std::sin(start - step)};
      if ((v2.x - mid.x) * w.x + (v2.y - mid.y) * w.y > (v.x - mid.x) * w.x + (v.y - mid.y) * w.y)
        sense = -1.0;
    }
    for (int k = 1; k + 1 < b.length; ++k) {
      const double t = start + sense * step * k;
      pos[static_cast<std::size_t>((b.first + k) % n)] = {centre.x + rs * std::cos(t),
                                                          centre.y + rs * std::sin(t)};
    }
  }
  if (drawn_chord) {
    // Drawn already: only the chord's ends matter; the inner atoms wait on it.
    const Point a = pos[static_cast<std::size_t>(run_start)];
    const Point e = pos[static_cast<std::size_t>((run_start + run_length - 1) % n)];
    for (int k = 1; k + 1 < run_length; ++k) {
      const double t = double(k) / (run_length - 1);
      pos[static_cast<std::size_t>((run_start + k) % n)] = {a.x + t * (e.x - a.x),
                                                            a.y + t * (e.y - a.y)};
    }
  }
  std::vector<std::array<int, 2>> outline(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    outline[static_cast<std::size_t>(i)] = {
        static_cast<int>(std::lround(pos[static_cast<std::size_t>(i)].x)),
        static_cast<int>(std::lround(pos[static_cast<std::size_t>(i)].y))};
  *shaped = true;
  return outline;
}

void Layout::attach_ring(int r) {
  const auto& m = members_[static_cast<std::size_t>(r)];
  const int size = static_cast<int>(m.size());
  ring_drawn_[static_cast<std::size_t>(r)] = 1;
  std::vector<char> placed(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i)
    placed[static_cast<std::size_t>(i)] = state(m[static_cast<std::size_t>(i)]) == kPlaced;

  // Longest run of drawn atoms in ring order: the path the ring is aligned on.
  int run_start = -1, run_length = 0;
  for (int i = 0; i < size; ++i) {
    if (!placed[static_cast<std::size_t>(i)] ||
        placed[static_cast<std::size_t>((i + size - 1) % size)])
      continue;
    int length = 0;
    while (length < size && placed[static_cast<std::size_t>((i + length) % size)]) ++length;
    if (length > run_length) {
      run_start = i;
      run_length = length;
    }
  }
  if (run_start < 0) return;

  bool shaped = false;
  const std::vector<std::array<int, 2>> polygon =
      macrocycle_template(r, run_start, run_length, &shaped);
  std::vector<Point> p(static_cast<std::size_t>(size));
  Point axis_origin, axis_dir;
  if (run_length >= 2) {
    const int i0 = run_start, i1 = (run_start + run_length - 1) % size;
    const int s = m[static_cast<std::size_t>(i0)], e = m[static_cast<std::size_t>(i1)];
    const Point t0{double(polygon[static_cast<std::size_t>(i0)][0]),
                   double(polygon[static_cast<std::size_t>(i0)][1])};
    const Point t1{double(polygon[static_cast<std::size_t>(i1)][0]),
                   double(polygon[static_cast<std::size_t>(i1)][1])};
    const double phi =
        std::atan2(double(Y(e) - Y(s)), double(X(e) - X(s))) - std::atan2(t1.y - t0.y, t1.x - t0.x);
    const double c = std::cos(phi), sn = std::sin(phi);
    const Point tm{(t0.x + t1.x) / 2, (t0.y + t1.y) / 2};
    const Point dm{(X(s) + X(e)) / 2.0, (Y(s) + Y(e)) / 2.0};
    for (int i = 0; i < size; ++i) {
      const double vx = polygon[static_cast<std::size_t>(i)][0] - tm.x,
                   vy = polygon[static_cast<std::size_t>(i)][1] - tm.y;
      p[static_cast<std::size_t>(i)] = {dm.x + c * vx - sn * vy, dm.y + sn * vx + c * vy};
    }
    axis_origin = {double(X(s)), double(Y(s))};
    const double len = std::hypot(double(X(e) - X(s)), double(Y(e) - Y(s)));
    axis_dir = len > 0 ? Point{(X(e) - X(s)) / len, (Y(e) - Y(s)) / len} : Point{1.0, 0.0};
    // First guess: new atoms on the side away from the drawn neighbours of the path.
    double out_side = 0.0, new_side = 0.0;
    for (int k = 0; k < run_length; ++k) {
      const int a = m[static_cast<std::size_t>((run_start + k) % size)];
      for (int b : nbrs_[static_cast<std::size_t>(a)]) {
        if (state(b) != kPlaced || std::find(m.begin(), m.end(), b) != m.end()) continue;
        out_side += axis_dir.x * (Y(b) - axis_origin.y) - axis_dir.y * (X(b) - axis_origin.x);
      }
    }
    for (int i = 0; i < size; ++i) {
      if (placed[static_cast<std::size_t>(i)]) continue;
      new_side += axis_dir.x * (p[static_cast<std::size_t>(i)].y - axis_origin.y) -
                  axis_dir.y * (p[static_cast<std::size_t>(i)].x - axis_origin.x);
    }
    if (out_side * new_side > 0) {
      for (auto& q : p) q = reflect(q, axis_origin, axis_dir);
    }
  } else {
    // One shared atom (spiro, or a ring reached by a chain bond): the ring
    // points into the middle of the largest free gap around that atom.
    const int a = m[static_cast<std::size_t>(run_start)];
    std::vector<double> angles;
    for (int b : nbrs_[static_cast<std::size_t>(a)])
      if (state(b) == kPlaced) angles.push_back(angle(a, b));
    double centre_angle = kPi / 2;
    if (!angles.empty()) {
      std::sort(angles.begin(), angles.end());
      double best_gap = -1.0;
      for (std::size_t i = 0; i < angles.size(); ++i) {
        const double from = angles[i];
        double to = i + 1 < angles.size() ? angles[i + 1] : angles[0] + 2 * kPi;
        if (angles.size() == 1) to = from + 2 * kPi;
        if (to - from > best_gap) {
          best_gap = to - from;
          centre_angle = from + (to - from) / 2;
        }
      }
    }
    const double radius = std::hypot(double(polygon[static_cast<std::size_t>(run_start)][0]),
                                     double(polygon[static_cast<std::size_t>(run_start)][1]));
    const Point u{std::cos(centre_angle), std::sin(centre_angle)};
    const Point centre{X(a) + radius * u.x, Y(a) + radius * u.y};
    const double phi = std::atan2(-u.y, -u.x) -
                       std::atan2(double(polygon[static_cast<std::size_t>(run_start)][1]),
                                  double(polygon[static_cast<std::size_t>(run_start)][0]));
    const double c = std::cos(phi), sn = std::sin(phi);
    for (int i = 0; i < size; ++i) {
      const double vx = polygon[static_cast<std::size_t>(i)][0],
                   vy = polygon[static_cast<std::size_t>(i)][1];
      p[static_cast<std::size_t>(i)] = {centre.x + c * vx - sn * vy, centre.y + sn * vx + c * vy};
    }
    axis_origin = {double(X(a)), double(Y(a))};
    axis_dir = u;
  }

  // The piece: the ring's new atoms.
  std::vector<int> piece;
  for (int i = 0; i < size; ++i) {
    if (placed[static_cast<std::size_t>(i)]) continue;
    const int a = m[static_cast<std::size_t>(i)];
    piece.push_back(i);
    set_state(a, kInPiece);
  }
  auto penalty = [&](const std::vector<Point>& pos) {
    double total = 0.0;
    for (int i : piece) {
      const int a = m[static_cast<std::size_t>(i)];
      for (int d : atoms_) {
        if (state(d) != kPlaced || bonded(a, d)) continue;
        const double dx = pos[static_cast<std::size_t>(i)].x - X(d),
                     dy = pos[static_cast<std::size_t>(i)].y - Y(d);
        total += kPenaltyScale / (dx * dx + dy * dy + 1.0);
      }
    }
    return total;
  };
  // Double bonds drawn against their cis/trans mark with the piece at `pos`.
  auto wrong_sides = [&](const std::vector<Point>& pos) {
    if (marked_.empty()) return 0;
    for (int i : piece) {
      const int a = m[static_cast<std::size_t>(i)];
      layoutWork.pieceX[static_cast<std::size_t>(a)] = pos[static_cast<std::size_t>(i)].x;
      layoutWork.pieceY[static_cast<std::size_t>(a)] = pos[static_cast<std::size_t>(i)].y;
    }
    return wrong_double_bonds(true);
  };
  // Mirror test: a marked double bond at the attachment decides the
  // orientation; otherwise keep the reflection across the attachment axis
  // when it overlaps less with what is drawn.
  {
    std::vector<Point> mirrored(p);
    for (auto& q : mirrored) q = reflect(q, axis_origin, axis_dir);
    const int wrong_direct = wrong_sides(p), wrong_mirrored = wrong_sides(mirrored);
    if (wrong_direct != wrong_mirrored) {
      if (wrong_mirrored < wrong_direct) p.swap(mirrored);
    } else {
      const double direct = penalty(p);
      if (direct > 0.0 && penalty(mirrored) < direct) p.swap(mirrored);
    }
  }
  // A bridge (the ring shares a path of three or more atoms) can fall onto
  // bonds already drawn in both mirror orientations, as the third bridge of a
  // bicyclo[2.2.2] system does, or wall in the substituents of the shared
  // path, as the gem-dimethyl bridge of camphor. Both mirror orientations and
  // arcs or a straight line between the ends of the shared path are scored
  // with stand-ins for the substituents still to come; the one that crosses,
  // clashes and overlaps least is kept.
  if (run_length >= 3 && run_length < size && !shaped) {
    std::vector<Point> other(p);
    for (auto& q : other) q = reflect(q, axis_origin, axis_dir);
    Score chosen = piece_score(m, piece, p, true);
    const Score other_score = piece_score(m, piece, other, true);
    const int wrong_chosen = wrong_sides(p);
    if (wrong_sides(other) == wrong_chosen && other_score < chosen) {
      chosen = other_score;
      p.swap(other);
    }
    {
      const int i_end = (run_start + run_length - 1) % size;
      const int s = m[static_cast<std::size_t>(run_start)], e = m[static_cast<std::size_t>(i_end)];
      const Point ps{double(X(s)), double(Y(s))}, pe{double(X(e)), double(Y(e))};
      const int k_new = size - run_length;
      const double side = 2.0 * (5.0 * size * 128.0 / kTemplateCircle) * std::sin(kPi / size);
      const double natural =
          natural_arc_angle(std::hypot(pe.x - ps.x, pe.y - ps.y), (k_new + 1) * side);
      Score best = chosen;
      for (double fraction : {1.0, 0.6, 0.3, 0.0}) {
        for (int sense : {1, -1}) {
          std::vector<Point> trial(p);
          // New atoms follow the ring from e round to s.
          for (int k = 1; k <= k_new; ++k) {
            trial[static_cast<std::size_t>((i_end + k) % size)] =
                arc_point(pe, ps, sense * fraction * natural, double(k) / (k_new + 1));
          }
          const Score score_trial = piece_score(m, piece, trial, true);
          if (score_trial < best && wrong_sides(trial) <= wrong_chosen) {
            best = score_trial;
            p.swap(trial);
          }
          if (fraction == 0.0) break;
        }
      }
    }
  }
  for (int i : piece) {
    layoutWork.pieceX[static_cast<std::size_t>(m[static_cast<std::size_t>(i)])] =
        p[static_cast<std::size_t>(i)].x;
    layoutWork.pieceY[static_cast<std::size_t>(m[static_cast<std::size_t>(i)])] =
        p[static_cast<std::size_t>(i)].y;
  }
  for (int i : piece) {
    const int a = m[static_cast<std::size_t>(i)];
    place_atom(a, static_cast<int>(std::lround(layoutWork.pieceX[static_cast<std::size_t>(a)])),
               static_cast<int>(std::lround(layoutWork.pieceY[static_cast<std::size_t>(a)])));
  }
}

bool Layout::grow_chain(const std::vector<int>& atoms, bool strict) {
  int a = 0;
  for (int c : atoms) {
    if (state(c) != kPlaced || layoutWork.unplacedNeighbours[static_cast<std::size_t>(c)] <= 0)
      continue;
    if (strict && in_undrawn_ring(c)) continue;
    if (a == 0 || weight(c) > weight(a)) a = c;
  }
  if (a == 0) return false;
  int b = 0;
  for (int c : nbrs_[static_cast<std::size_t>(a)]) {
    if (state(c) != kUnplaced) continue;
    if (b == 0 || weight(c) > weight(b)) b = c;
  }
  if (b == 0) return false;
  const int dir = choose_direction(a, b);
  const double length = layoutBondUnits(a, b);
  place_atom(b, X(a) + static_cast<int>(std::lround(length * std::cos(dir * kStep))),
             Y(a) + static_cast<int>(std::lround(length * std::sin(dir * kStep))));
  joints_.push_back({a, b});
  return true;
}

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
  for (int b : nbrs_[static_cast<std::size_t>(a)]) {
    if (state(b) != kPlaced) continue;
    if (skip_fans && fanned_[static_cast<std::size_t>(b)]) continue;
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
  for (int b : nbrs_[static_cast<std::size_t>(a)])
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
    for (int c : nbrs_[static_cast<std::size_t>(a)])
      if (c != p && (sa == 0 || c < sa)) sa = c;
    for (int c : nbrs_[static_cast<std::size_t>(p)])
      if (c != a && (sp == 0 || c < sp)) sp = c;
    if (sa == 0 || sp == 0) continue;
    int side_sp = 0;
    if (state(sp) == kPlaced) {
      side_sp = side_of(a, p, X(sp), Y(sp));
    } else {
      for (int c : nbrs_[static_cast<std::size_t>(p)]) {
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
    if (state(c) == kInPiece)
      return Point{layoutWork.pieceX[static_cast<std::size_t>(c)],
                   layoutWork.pieceY[static_cast<std::size_t>(c)]};
    return Point{double(X(c)), double(Y(c))};
  };
  int reference = 0;
  for (int c : nbrs_[static_cast<std::size_t>(end)])
    if (c != partner && (reference == 0 || c < reference)) reference = c;
  int read = reference, sign = 1;
  if (reference == 0) return 0;
  if (!drawn(reference)) {
    read = 0;
    for (int c : nbrs_[static_cast<std::size_t>(end)])
      if (c != partner && c != reference && drawn(c)) read = c;
    if (read == 0) return 0;
    sign = -1;
  }
  const Point pa = position(a), pb = position(b);
  const double dx = pb.x - pa.x, dy = pb.y - pa.y;
  // Side of c, 2 within about half a degree of the bond line.
  auto side = [&](int c) {
    const Point pc = position(c);
    const double v = dx * (pc.y - pa.y) - dy * (pc.x - pa.x);
    if (std::fabs(v) <= 1e-2 * (dx * dx + dy * dy)) return 2;
    return v > 0 ? 1 : -1;
  };
  const int read_side = side(read);
  if (read_side == 2) return 2;
  // A second drawn substituent on the reference's side (or on the line) makes
  // the drawing ambiguous: a reader cannot tell which of the two is cis.
  if (read == reference) {
    for (int c : nbrs_[static_cast<std::size_t>(end)]) {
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
    const double d = std::max(std::hypot(x - X(c), y - Y(c)), 1.0);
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
  if (fanned_[static_cast<std::size_t>(b)]) {
    const std::vector<int> others = placed_neighbours(a, true);
    int base = 12;
    if (gap_for(a, others, &start, &size)) base = start + size / 2;
    return wrap_direction(base + layoutWork.fanOffset[static_cast<std::size_t>(b)]);
  }

  const std::vector<int> placed = placed_neighbours(a, false);
  if (!gap_for(a, placed, &start, &size)) return 12;
  const int total = count_of(a);
  const int unplaced = std::max(layoutWork.unplacedNeighbours[static_cast<std::size_t>(a)], 1);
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
      for (int q : nbrs_[static_cast<std::size_t>(p)])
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

// ---------------------------------------------------------------------------
// Post-processing.

bool Layout::bonds_cross(int a1, int b1, int a2, int b2) const {
  const long long ax = X(a1), ay = Y(a1), bx = X(b1), by = Y(b1);
  const long long cx = X(a2), cy = Y(a2), dx = X(b2), dy = Y(b2);
  if (std::max(cx, dx) < std::min(ax, bx) || std::min(cx, dx) > std::max(ax, bx) ||
      std::max(cy, dy) < std::min(ay, by) || std::min(cy, dy) > std::max(ay, by))
    return false;
  const int o1 = orientation(ax, ay, bx, by, cx, cy);
  const int o2 = orientation(ax, ay, bx, by, dx, dy);
  const int o3 = orientation(cx, cy, dx, dy, ax, ay);
  const int o4 = orientation(cx, cy, dx, dy, bx, by);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && on_segment(ax, ay, bx, by, cx, cy)) ||
         (o2 == 0 && on_segment(ax, ay, bx, by, dx, dy)) ||
         (o3 == 0 && on_segment(cx, cy, dx, dy, ax, ay)) ||
         (o4 == 0 && on_segment(cx, cy, dx, dy, bx, by));
}

long long Layout::crossing_score(const std::vector<int>& atoms) const {
  (void)atoms;
  long long total = 0;
  for (std::size_t i = 0; i < bonds_.size(); ++i) {
    const auto [a1, b1] = bonds_[i];
    for (std::size_t j = i + 1; j < bonds_.size(); ++j) {
      const auto [a2, b2] = bonds_[j];
      if (a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2) continue;
      if (!bonds_cross(a1, b1, a2, b2)) continue;
      const int e1 = count_of(a1) > 1 && count_of(b1) > 1;
      const int e2 = count_of(a2) > 1 && count_of(b2) > 1;
      total += (4 * e1 + 1) * (4 * e2 + 1) + 1;
    }
  }
  return total;
}

Score Layout::score(const std::vector<int>& atoms) const {
  Score s;
  s.crossings = crossing_score(atoms);
  const double clash2 = kClashDistance * kClashDistance;
  const double near2 = double(kLayoutBondUnits) * kLayoutBondUnits;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const int a = atoms[i];
    for (std::size_t j = i + 1; j < atoms.size(); ++j) {
      const int b = atoms[j];
      const double dx = X(a) - X(b), dy = Y(a) - Y(b);
      const double d2 = dx * dx + dy * dy;
      if (d2 >= near2 || bonded(a, b)) continue;
      if (d2 < clash2) ++s.clashes;
      s.penalty += kPenaltyScale / (d2 + 1.0);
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
    for (int b : nbrs_[static_cast<std::size_t>(out[i])]) {
      if (b == parent && out[i] != child) return {};
      if (seen[static_cast<std::size_t>(b)]) continue;
      seen[static_cast<std::size_t>(b)] = 1;
      out.push_back(b);
    }
  }
  return out;
}

void Layout::mirror_branch(const std::vector<int>& branch, int parent, int child) {
  const Point o{double(X(parent)), double(Y(parent))};
  const double len = std::hypot(double(X(child) - X(parent)), double(Y(child) - Y(parent)));
  if (len <= 0) return;
  const Point t{(X(child) - X(parent)) / len, (Y(child) - Y(parent)) / len};
  for (int a : branch) {
    const Point q = reflect({double(X(a)), double(Y(a))}, o, t);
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

// The part of the score that a rigid move of the masked atoms can change:
// crossings between bonds touching them and the other bonds (weighted as in
// crossing_score), clashes and overlap penalty between them and the others.
Score Layout::moving_score(const std::vector<int>& side, const std::vector<char>& mask) const {
  Score s;
  effort_ += static_cast<double>(side.size()) * static_cast<double>(atoms_.size() + bonds_.size());
  std::vector<std::pair<int, int>> moving, fixed;
  for (const auto& bond : bonds_) {
    if (mask[static_cast<std::size_t>(bond.first)] || mask[static_cast<std::size_t>(bond.second)]) {
      moving.push_back(bond);
    } else {
      fixed.push_back(bond);
    }
  }
  for (const auto& [a1, b1] : moving) {
    for (const auto& [a2, b2] : fixed) {
      if (a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2) continue;
      if (!bonds_cross(a1, b1, a2, b2)) continue;
      const int e1 = count_of(a1) > 1 && count_of(b1) > 1;
      const int e2 = count_of(a2) > 1 && count_of(b2) > 1;
      s.crossings += (4 * e1 + 1) * (4 * e2 + 1) + 1;
    }
  }
  const double clash2 = kClashDistance * kClashDistance;
  const double near2 = double(kLayoutBondUnits) * kLayoutBondUnits;
  for (int a : side) {
    for (int b : atoms_) {
      if (mask[static_cast<std::size_t>(b)]) continue;
      const double dx = X(a) - X(b), dy = Y(a) - Y(b);
      const double d2 = dx * dx + dy * dy;
      if (d2 >= near2 || bonded(a, b)) continue;
      if (d2 < clash2) ++s.clashes;
      s.penalty += kPenaltyScale / (d2 + 1.0);
    }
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
  std::vector<int> side;
  std::vector<char> mask;
  for (int pass = 0; current > 0 && pass < 8; ++pass) {
    bool improved = false;
    for (const auto& [parent, child] : joints_) {
      if (effort_ > kRepairEffort) return;
      if (!joint_side(parent, child, &side, &mask) || side.size() < 2) continue;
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
  Score current = score(atoms);
  std::vector<int> side, saved_x, saved_y;
  std::vector<char> mask;
  for (int pass = 0; pass < 6; ++pass) {
    if (current.crossings == 0 && current.clashes == 0) break;
    const std::vector<char> trouble = trouble_atoms();
    bool improved = false;
    for (const auto& [parent, child] : joints_) {
      if (effort_ > kRepairEffort) return;
      if (!joint_side(parent, child, &side, &mask)) continue;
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
      const Score base = moving_score(side, mask);
      const int wrong_before = wrong_double_bonds(false);
      Score best = base;
      int best_move = 0;  // 0 none, 1 mirror, 2 + index of a turn
      if (side.size() >= 2) {
        mirror_branch(side, parent, child);
        const Score s = moving_score(side, mask);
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
        for (int q : nbrs_[static_cast<std::size_t>(parent)]) {
          if (q == child) continue;
          double diff = std::fabs(angle(parent, q) - angle(parent, child));
          if (diff > kPi) diff = 2 * kPi - diff;
          if (diff < kPi / 6 - 1e-6) tight = true;
        }
        if (!tight && wrong_double_bonds(false) <= wrong_before) {
          const Score s = moving_score(side, mask);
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
      if (std::hypot(xi - xj, yi - yj) < limit) ++count;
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
  const Score before = score(atoms);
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
    for (int b : nbrs_[static_cast<std::size_t>(atoms[i])]) {
      const int j = index[static_cast<std::size_t>(b)];
      if (j < 0 || static_cast<std::size_t>(j) <= i) continue;
      const double d = std::hypot(px[i] - px[static_cast<std::size_t>(j)],
                                  py[i] - py[static_cast<std::size_t>(j)]);
      springs.push_back({i, static_cast<std::size_t>(j), std::max(d, 0.7 * kLayoutBondUnits)});
      is_bond[i * n + static_cast<std::size_t>(j)] = is_bond[static_cast<std::size_t>(j) * n + i] =
          1;
    }
  }
  const double reach = 0.75 * kLayoutBondUnits;
  std::vector<double> gx(n), gy(n);
  for (int iteration = 0; iteration < 800; ++iteration) {
    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    for (const Spring& sp : springs) {
      const double dx = px[sp.a] - px[sp.b], dy = py[sp.a] - py[sp.b];
      const double d = std::max(std::hypot(dx, dy), 1e-6);
      const double f = 2.0 * (d - sp.length) / d;
      gx[sp.a] += f * dx;
      gy[sp.a] += f * dy;
      gx[sp.b] -= f * dx;
      gy[sp.b] -= f * dy;
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        if (is_bond[i * n + j]) continue;
        const double dx = px[i] - px[j], dy = py[i] - py[j];
        const double d = std::max(std::hypot(dx, dy), 1e-6);
        if (d >= reach) continue;
        const double f = -4.0 * (reach - d) / d;
        gx[i] += f * dx;
        gy[i] += f * dy;
        gx[j] -= f * dx;
        gy[j] -= f * dy;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      double mx = -0.1 * gx[i], my = -0.1 * gy[i];
      const double step = std::hypot(mx, my);
      if (step > 16.0) {
        mx *= 16.0 / step;
        my *= 16.0 / step;
      }
      px[i] += mx;
      py[i] += my;
    }
  }
  std::vector<int> old_x(n), old_y(n);
  for (std::size_t i = 0; i < n; ++i) {
    old_x[i] = X(atoms[i]);
    old_y[i] = Y(atoms[i]);
    X(atoms[i]) = static_cast<int>(std::lround(px[i]));
    Y(atoms[i]) = static_cast<int>(std::lround(py[i]));
  }
  const Score after = score(atoms);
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
    if (count_of(t) == 1 && (e == 1 || is_halogen(e)))
      ends.push_back({nbrs_[static_cast<std::size_t>(t)][0], t});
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
    const int a = nbrs_[static_cast<std::size_t>(t)][0];
    if (count_of(a) == 1 && a > t) continue;  // a lone pair of atoms: shorten once
    X(t) = static_cast<int>(std::lround(X(a) + kLayoutTerminalShortening * (X(t) - X(a))));
    Y(t) = static_cast<int>(std::lround(Y(a) + kLayoutTerminalShortening * (Y(t) - Y(a))));
  }
}

// ---------------------------------------------------------------------------
// Driver.

int Layout::run() {
  if (!within_limits()) return 0;
  ensure_work_arrays(n_);
  build_templates();
  prepare_atoms();
  compute_weights();
  compute_fans();

  // Connected molecules in CT order (the fragments of a well-formed CT).
  std::vector<int> component(static_cast<std::size_t>(n_) + 1, 0);
  std::vector<std::vector<int>> molecules;
  for (int a = 1; a <= n_; ++a) {
    if (component[static_cast<std::size_t>(a)] != 0) continue;
    molecules.emplace_back();
    std::vector<int>& atoms = molecules.back();
    const int id = static_cast<int>(molecules.size());
    component[static_cast<std::size_t>(a)] = id;
    atoms.push_back(a);
    for (std::size_t i = 0; i < atoms.size(); ++i)
      for (int b : nbrs_[static_cast<std::size_t>(atoms[i])])
        if (component[static_cast<std::size_t>(b)] == 0) {
          component[static_cast<std::size_t>(b)] = id;
          atoms.push_back(b);
        }
    std::sort(atoms.begin(), atoms.end());
  }

  coords2D = static_cast<double*>(Calloc(static_cast<std::size_t>(n_) * 2, sizeof(double)));
  bool any = false;
  long long top = 0, centre_x = 0;
  for (const std::vector<int>& atoms : molecules) {
    layout_component(atoms);
    int min_x = X(atoms[0]), max_x = min_x, min_y = Y(atoms[0]), max_y = min_y;
    for (int a : atoms) {
      min_x = std::min(min_x, X(a));
      max_x = std::max(max_x, X(a));
      min_y = std::min(min_y, Y(a));
      max_y = std::max(max_y, Y(a));
    }
    long long dx = 0, dy = 0;
    if (!any) {
      centre_x = (static_cast<long long>(min_x) + max_x) / 2;
    } else {
      dx = centre_x - (static_cast<long long>(min_x) + max_x) / 2;
      dy = top + kLayoutFragmentGap - min_y;
    }
    for (int a : atoms) {
      X(a) = static_cast<int>(X(a) + dx);
      Y(a) = static_cast<int>(Y(a) + dy);
      coords2D[2 * (a - 1)] = X(a) / kLayoutOutputScale;
      coords2D[2 * (a - 1) + 1] = Y(a) / kLayoutOutputScale;
    }
    top = any ? std::max<long long>(top, max_y + dy) : max_y;
    any = true;
  }
  return 1;
}

}  // namespace

double layoutBondUnits(int a, int b) {
  const Layout2DWork& w = layoutWork;
  auto small_neighbours = [&](int atom) {
    int count = 0;
    const CTAtom& rec = atomOf(currentCT, atom);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int c = rec.nbr[k];
      if (c > 0 && c <= currentCT->nAtoms && w.smallGroup[static_cast<std::size_t>(c)]) ++count;
    }
    return count;
  };
  const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
  if (small_neighbours(a) >= 2 || small_neighbours(b) >= 2) return 384.0;
  const bool end_a = w.neighbourCount[ia] == 1, end_b = w.neighbourCount[ib] == 1;
  if ((end_a && w.smallGroup[ib]) || (end_b && w.smallGroup[ia])) return 371.2;
  if (end_a || end_b) return 448.0;
  if (!w.smallGroup[ia] && !w.smallGroup[ib]) return 640.0;
  return 640.0 * 11.0 / 15.0;
}

int layout2D() {
  std::free(coords2D);
  coords2D = nullptr;
  if (currentCT == nullptr) return 0;
  if (ringList == nullptr) perceiveRings(1);
  Layout layout(currentCT);
  return layout.run();
}

}  // namespace Dravin::Implementation
