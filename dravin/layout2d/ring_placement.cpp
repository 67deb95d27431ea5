// Ring placement of the 2D layout: a ring piece laid as a regular polygon (or,
// for a macrocycle crossed by smaller rings, a circle-inscribed outline) on the
// atoms it shares with the drawing, tried in both mirror orientations and
// scored against what is drawn.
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

// How a ring piece at `pos` (indexed like `members`; `piece` lists the new
// members) fits the drawing: crossings of its bonds with drawn bonds, new
// atoms closer than half a bond to drawn atoms, and the overlap penalty.
LayoutScore Layout::piece_score(const std::vector<int>& members, const std::vector<int>& piece,
                                const std::vector<Vec2>& pos, bool lookahead) const {
  LayoutScore s;
  AtomArray<Vec2> where(n_);
  for (int d : atoms_)
    if (state(d) == kPlaced) where[d] = {double(X(d)), double(Y(d))};
  for (int i : piece)
    where[members[static_cast<std::size_t>(i)]] = pos[static_cast<std::size_t>(i)];
  std::vector<std::pair<int, int>> fresh, drawn;
  for (int d : atoms_) {
    const bool new_d = state(d) == kInPiece;
    if (state(d) == kUnplaced) continue;
    for (int b : nbrs_[d]) {
      if (b < d || state(b) == kUnplaced) continue;
      if (new_d || state(b) == kInPiece) {
        fresh.push_back({d, b});
      } else {
        drawn.push_back({d, b});
      }
    }
  }
  // Only proper crossings count here: a new bond may end on a drawn one.
  auto cross = [](Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2) {
    return segments_cross(p1, p2, q1, q2, 1e-6, Touching::kIgnored);
  };
  for (const auto& [a1, b1] : fresh) {
    for (const auto& [a2, b2] : drawn) {
      if (a1 == a2 || a1 == b2 || b1 == a2 || b1 == b2) continue;
      if (cross(where[a1], where[b1], where[a2], where[b2])) ++s.crossings;
    }
  }
  for (int i : piece) {
    const int a = members[static_cast<std::size_t>(i)];
    const Vec2 q = pos[static_cast<std::size_t>(i)];
    for (int d : atoms_) {
      if (d == a || state(d) == kUnplaced || bonded(a, d)) continue;
      const Vec2 o = where[d];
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
    for (int a : members_[q])
      if (state(a) == kUnplaced) complete = false;
    if (complete) closed_rings.push_back(q);
  }
  auto inside_ring = [&](Vec2 q, int ring) {
    const auto& ms = members_[ring];
    bool in = false;
    for (std::size_t i = 0, j = ms.size() - 1; i < ms.size(); j = i++) {
      const Vec2 u = where[ms[i]];
      const Vec2 v = where[ms[j]];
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
    for (int b : nbrs_[c])
      if (state(b) == kUnplaced) ++waiting;
    if (waiting == 0) continue;
    const Vec2 o = where[c];
    std::vector<double> angles;
    for (int b : nbrs_[c]) {
      if (state(b) == kUnplaced) continue;
      const Vec2 t = where[b];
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
      const Vec2 q{o.x + 448.0 * std::cos(t), o.y + 448.0 * std::sin(t)};
      // A substituent that must leave through a drawn bond (a bridge atom
      // walled in by its ring) crosses it whatever comes later; one that
      // starts inside a ring is likely to.
      for (int q2 : closed_rings)
        if (inside_ring(q, q2)) ++s.clashes;
      for (const auto* list : {&fresh, &drawn}) {
        for (const auto& [a2, b2] : *list) {
          if (a2 == c || b2 == c) continue;
          if (cross(o, q, where[a2], where[b2])) ++s.crossings;
        }
      }
      for (int d : atoms_) {
        if (d == c || state(d) == kUnplaced) continue;
        const Vec2 w = where[d];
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
  const auto& m = members_[r];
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
    if (q == r || ring_drawn_[q]) continue;
    const auto& small = members_[q];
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

  std::vector<Vec2> pos(static_cast<std::size_t>(n));
  double theta = 0.0;
  for (int i = 0; i < n; ++i) {
    if (inner[static_cast<std::size_t>(i)]) continue;
    pos[static_cast<std::size_t>(i)] = {radius * std::sin(theta), radius * std::cos(theta)};
    theta += 2.0 * std::asin(std::min(1.0, edge[static_cast<std::size_t>(i)] / (2.0 * radius)));
  }
  // Path atoms of each bead on the small ring's circle through the chord ends,
  // the path bulging towards the centre of the outline.
  for (const Bead& b : beads) {
    const Vec2 a = pos[static_cast<std::size_t>(b.first)];
    const Vec2 e = pos[static_cast<std::size_t>((b.first + b.length - 1) % n)];
    const double rs = 5.0 * b.ring_size * 128.0 / kTemplateCircle;
    const double chord = std::hypot(e.x - a.x, e.y - a.y);
    if (chord <= 0.0) return regular;
    const Vec2 u{(e.x - a.x) / chord, (e.y - a.y) / chord};
    const Vec2 mid{(a.x + e.x) / 2.0, (a.y + e.y) / 2.0};
    Vec2 w{-u.y, u.x};
    if (w.x * -mid.x + w.y * -mid.y < 0) w = {-w.x, -w.y};  // towards the outline's centre
    const double step = 2.0 * kPi / b.ring_size;
    const double h = rs * std::cos(kPi * (b.length - 1) / b.ring_size);
    const Vec2 centre{mid.x - w.x * h, mid.y - w.y * h};
    const double start = std::atan2(a.y - centre.y, a.x - centre.x);
    // Sweep so that the path passes the inner side.
    double sense = 1.0;
    {
      const double probe = start + step;
      const Vec2 v{centre.x + rs * std::cos(probe), centre.y + rs * std::sin(probe)};
      const Vec2 v2{centre.x + rs * std::cos(start - step), centre.y + rs * std::sin(start - step)};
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
    const Vec2 a = pos[static_cast<std::size_t>(run_start)];
    const Vec2 e = pos[static_cast<std::size_t>((run_start + run_length - 1) % n)];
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
  const auto& m = members_[r];
  const int size = static_cast<int>(m.size());
  ring_drawn_[r] = 1;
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
  std::vector<Vec2> p(static_cast<std::size_t>(size));
  Vec2 axis_origin, axis_dir;
  if (run_length >= 2) {
    const int i0 = run_start, i1 = (run_start + run_length - 1) % size;
    const int s = m[static_cast<std::size_t>(i0)], e = m[static_cast<std::size_t>(i1)];
    const Vec2 t0{double(polygon[static_cast<std::size_t>(i0)][0]),
                  double(polygon[static_cast<std::size_t>(i0)][1])};
    const Vec2 t1{double(polygon[static_cast<std::size_t>(i1)][0]),
                  double(polygon[static_cast<std::size_t>(i1)][1])};
    const double phi =
        std::atan2(double(Y(e) - Y(s)), double(X(e) - X(s))) - std::atan2(t1.y - t0.y, t1.x - t0.x);
    const double c = std::cos(phi), sn = std::sin(phi);
    const Vec2 tm{(t0.x + t1.x) / 2, (t0.y + t1.y) / 2};
    const Vec2 dm{(X(s) + X(e)) / 2.0, (Y(s) + Y(e)) / 2.0};
    for (int i = 0; i < size; ++i) {
      const double vx = polygon[static_cast<std::size_t>(i)][0] - tm.x,
                   vy = polygon[static_cast<std::size_t>(i)][1] - tm.y;
      p[static_cast<std::size_t>(i)] = {dm.x + c * vx - sn * vy, dm.y + sn * vx + c * vy};
    }
    axis_origin = {double(X(s)), double(Y(s))};
    const double len = std::hypot(double(X(e) - X(s)), double(Y(e) - Y(s)));
    axis_dir = len > 0 ? Vec2{(X(e) - X(s)) / len, (Y(e) - Y(s)) / len} : Vec2{1.0, 0.0};
    // First guess: new atoms on the side away from the drawn neighbours of the path.
    double out_side = 0.0, new_side = 0.0;
    for (int k = 0; k < run_length; ++k) {
      const int a = m[static_cast<std::size_t>((run_start + k) % size)];
      for (int b : nbrs_[a]) {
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
    for (int b : nbrs_[a])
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
    const Vec2 u{std::cos(centre_angle), std::sin(centre_angle)};
    const Vec2 centre{X(a) + radius * u.x, Y(a) + radius * u.y};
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
  auto penalty = [&](const std::vector<Vec2>& pos) {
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
  auto wrong_sides = [&](const std::vector<Vec2>& pos) {
    if (marked_.empty()) return 0;
    for (int i : piece) {
      const int a = m[static_cast<std::size_t>(i)];
      layoutWork.pieceX[a] = pos[static_cast<std::size_t>(i)].x;
      layoutWork.pieceY[a] = pos[static_cast<std::size_t>(i)].y;
    }
    return wrong_double_bonds(true);
  };
  // Mirror test: a marked double bond at the attachment decides the
  // orientation; otherwise keep the reflection across the attachment axis
  // when it overlaps less with what is drawn.
  {
    std::vector<Vec2> mirrored(p);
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
    std::vector<Vec2> other(p);
    for (auto& q : other) q = reflect(q, axis_origin, axis_dir);
    LayoutScore chosen = piece_score(m, piece, p, true);
    const LayoutScore other_score = piece_score(m, piece, other, true);
    const int wrong_chosen = wrong_sides(p);
    if (wrong_sides(other) == wrong_chosen && other_score < chosen) {
      chosen = other_score;
      p.swap(other);
    }
    {
      const int i_end = (run_start + run_length - 1) % size;
      const int s = m[static_cast<std::size_t>(run_start)], e = m[static_cast<std::size_t>(i_end)];
      const Vec2 ps{double(X(s)), double(Y(s))}, pe{double(X(e)), double(Y(e))};
      const int k_new = size - run_length;
      const double side = 2.0 * (5.0 * size * 128.0 / kTemplateCircle) * std::sin(kPi / size);
      const double natural =
          natural_arc_angle(std::hypot(pe.x - ps.x, pe.y - ps.y), (k_new + 1) * side);
      LayoutScore best = chosen;
      for (double fraction : {1.0, 0.6, 0.3, 0.0}) {
        for (int sense : {1, -1}) {
          std::vector<Vec2> trial(p);
          // New atoms follow the ring from e round to s.
          for (int k = 1; k <= k_new; ++k) {
            trial[static_cast<std::size_t>((i_end + k) % size)] =
                arc_point(pe, ps, sense * fraction * natural, double(k) / (k_new + 1));
          }
          const LayoutScore score_trial = piece_score(m, piece, trial, true);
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
    layoutWork.pieceX[m[static_cast<std::size_t>(i)]] = p[static_cast<std::size_t>(i)].x;
    layoutWork.pieceY[m[static_cast<std::size_t>(i)]] = p[static_cast<std::size_t>(i)].y;
  }
  for (int i : piece) {
    const int a = m[static_cast<std::size_t>(i)];
    place_atom(a, static_cast<int>(std::lround(layoutWork.pieceX[a])),
               static_cast<int>(std::lround(layoutWork.pieceY[a])));
  }
}

}  // namespace Dravin::Implementation
