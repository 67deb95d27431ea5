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
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/layout2d/layout_engine.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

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
  const int count = std::max(atoms, kLayoutMaxAtoms);
  if (!w.allocated || w.x.count() < count) {
    w.x.assign(count, 0);
    w.y.assign(count, 0);
    w.pieceX.assign(count, 0.0);
    w.pieceY.assign(count, 0.0);
    w.unplacedNeighbours.assign(count, 0);
    w.neighbourCount.assign(count, 0);
    w.terminalHX.assign(count, 0);
    w.smallGroup.assign(count, 0);
    w.fanOffset.assign(count, 0);
    w.rings.assign(count, {0, 0, 0, 0});
    w.ringCount.assign(count, 0);
    w.weight.assign(count, 0.0f);
    w.allocated = true;
    return;
  }
  auto clear = [](auto& array, const auto& value) {
    std::fill(array.storage().begin(), array.storage().end(), value);
  };
  clear(w.x, 0);
  clear(w.y, 0);
  clear(w.pieceX, 0.0);
  clear(w.pieceY, 0.0);
  clear(w.unplacedNeighbours, 0);
  clear(w.neighbourCount, 0);
  clear(w.terminalHX, 0);
  clear(w.smallGroup, 0);
  clear(w.fanOffset, 0);
  clear(w.rings, std::array<int, 4>{0, 0, 0, 0});
  clear(w.ringCount, 0);
  clear(w.weight, 0.0f);
}

}  // namespace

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
  all_nbrs_.assign(n_);
  for (int a = 1; a <= n_; ++a) {
    const CTAtom& atom = atomOf(ct_, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = atom.nbr[k];
      if (b > 0 && b <= n_ && b != a) all_nbrs_[a].push_back(b);
    }
    w.neighbourCount[a] = static_cast<int>(all_nbrs_[a].size());
  }
  for (int a = 1; a <= n_; ++a) {
    int terminal_hx = 0, terminal_h = 0, terminal_any = 0;
    for (int b : all_nbrs_[a]) {
      if (count_of(b) != 1) continue;
      ++terminal_any;
      const int e = atomOf(ct_, b).element;
      if (e == 1) ++terminal_h;
      if (e == 1 || is_halogen(e)) ++terminal_hx;
    }
    w.terminalHX[a] = terminal_hx;
    const int count = count_of(a);
    w.smallGroup[a] = (count == 4 && terminal_hx == 3) || (count == 2 && terminal_h == 1) ||
                      (count == 2 && terminal_any >= 1);
  }

  // Hydrogens next to a cis/trans-marked double bond stay in the skeleton:
  // the mark may refer to them.
  hidden_.assign(n_, 0);
  for (int a = 1; a <= n_; ++a) {
    if (atomOf(ct_, a).element != 1 || count_of(a) != 1) continue;
    const int b = all_nbrs_[a][0];
    const CTAtom& heavy = atomOf(ct_, b);
    if (heavy.element == 1) continue;
    bool marked = false;
    for (int k = 0; k < kMaxNeighbours; ++k)
      if (heavy.nbr[k] != 0 && heavy.bondOrder[k] == 2 &&
          (heavy.bondFlags[k] & (kBondCis | kBondTrans)) != 0)
        marked = true;
    if (!marked) hidden_[a] = 1;
  }
  nbrs_.assign(n_);
  for (int a = 1; a <= n_; ++a) {
    for (int b : all_nbrs_[a])
      if (hidden_[a] || !hidden_[b]) nbrs_[a].push_back(b);
    w.unplacedNeighbours[a] = degree(a);
  }

  members_.assign(nRings);
  rings_of_.assign(n_);
  ring_drawn_.assign(nRings, 0);
  for (int r = 1; r <= nRings; ++r) {
    const int* m = ringMembers(r);
    for (int i = 0; i < ringSize(r); ++i) {
      const int a = m[i];
      if (a < 1 || a > n_) continue;
      members_[r].push_back(a);
      rings_of_[a].push_back(r);
      int& count = w.ringCount[a];
      if (count < 4) w.rings[a][static_cast<std::size_t>(count)] = r;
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
    for (int b : all_nbrs_[a]) {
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
      for (int b : all_nbrs_[a]) sum += w[static_cast<std::size_t>(b)];
      next[static_cast<std::size_t>(a)] = sum / 3.0;
    }
    w.swap(next);
  }
  for (int a = 1; a <= n_; ++a)
    layoutWork.weight[a] = static_cast<float>(w[static_cast<std::size_t>(a)]);
}

// Terminal hydrogens on a four-bonded atom (and halogens when that atom is in
// a ring) share one direction, spread by offsets 0, +6, -6 steps (or +6, -6
// for an even count) so that they fan out instead of overlapping.
void Layout::compute_fans() {
  fanned_.assign(n_, 0);
  for (int a = 1; a <= n_; ++a) {
    if (count_of(a) != 4) continue;
    std::vector<int> fans;
    for (int b : all_nbrs_[a]) {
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
      layoutWork.fanOffset[fans[i]] = offset;
      fanned_[fans[i]] = 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Growth.

void Layout::place_atom(int a, int x, int y) {
  X(a) = x;
  Y(a) = y;
  set_state(a, kPlaced);
  for (int b : nbrs_[a]) --layoutWork.unplacedNeighbours[b];
}

void Layout::start_component(const std::vector<int>& atoms) {
  // Start ring: the smallest ring of the atom in most rings (ties: smaller ring).
  int best_atom = 0, best_count = 0, best_size = 0;
  for (int a : atoms) {
    const int count = std::min(layoutWork.ringCount[a], 4);
    if (count == 0) continue;
    int smallest = 0;
    for (int r : rings_of_[a]) {
      const int size = static_cast<int>(members_[r].size());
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
    for (int r : rings_of_[best_atom]) {
      if (ring == 0 || members_[r].size() < members_[ring].size()) ring = r;
    }
    const auto& m = members_[ring];
    const auto& polygon = ringTemplates2D[m.size()];
    for (std::size_t i = 0; i < m.size(); ++i) place_atom(m[i], polygon[i][0], polygon[i][1]);
    ring_drawn_[ring] = 1;
    return;
  }

  // Acyclic: a chain end (an atom whose neighbours but one are terminal) and
  // its most connected neighbour form the first bond, pointing up.
  int first = 0, second = 0;
  for (int a : atoms) {
    if (degree(a) <= 1 || layoutWork.unplacedNeighbours[a] == 0) continue;
    int inner = 0;
    for (int b : nbrs_[a])
      if (degree(b) > 1) ++inner;
    if (inner > 1) continue;
    first = a;
    for (int b : nbrs_[a])
      if (second == 0 || degree(b) > degree(second)) second = b;
    break;
  }
  if (first == 0) {
    for (int a : atoms) {
      if (layoutWork.unplacedNeighbours[a] == 1) {
        first = a;
        second = nbrs_[a][0];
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

void Layout::layout_component(const std::vector<int>& component) {
  std::vector<int> atoms;
  for (int a : component)
    if (!hidden_[a]) atoms.push_back(a);
  joints_.clear();
  joint_cache_.clear();
  effort_ = 0.0;
  atoms_ = atoms;
  bonds_.clear();
  for (int a : atoms)
    for (int b : nbrs_[a])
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
  place_hidden_hydrogens(component);
  fix_terminal_crossings(component);
  shorten_terminal_bonds(component);
}

bool Layout::attach_next_ring(const std::vector<int>& atoms) {
  (void)atoms;
  int best = 0;
  int best_key[4] = {0, 0, 0, 0};
  for (int r = 1; r <= nRings; ++r) {
    if (ring_drawn_[r]) continue;
    const auto& m = members_[r];
    int placed = 0, busiest = -1;
    for (int a : m) {
      if (state(a) != kPlaced) continue;
      ++placed;
      if (layoutWork.unplacedNeighbours[a] > 0) busiest = std::max(busiest, undrawn_ring_count(a));
    }
    if (placed == static_cast<int>(m.size())) {
      ring_drawn_[r] = 1;  // closed by its neighbours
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

// Hidden hydrogens go into the free angular gaps around their atom, each one
// into the gap that leaves the widest angle per bond, spread evenly inside it
// (on a saturated atom at most 75 degrees apart, a narrow fan as drawn by
// hand). A hydrogen that then lies close to another atom swings round its
// atom to the direction of least overlap.
void Layout::place_hidden_hydrogens(const std::vector<int>& atoms) {
  std::vector<int> hydrogens;
  std::vector<std::pair<int, int>> gaps;  // (start direction, size in steps)
  std::vector<int> filled;
  std::vector<int> moved;
  auto set_at = [&](int a, int h, double dir) {
    const double length = layoutBondUnits(a, h);
    X(h) = X(a) + static_cast<int>(std::lround(length * std::cos(dir * kStep)));
    Y(h) = Y(a) + static_cast<int>(std::lround(length * std::sin(dir * kStep)));
  };
  for (int a : atoms) {
    if (hidden_[a]) continue;
    hydrogens.clear();
    for (int h : all_nbrs_[a])
      if (hidden_[h]) hydrogens.push_back(h);
    if (hydrogens.empty()) continue;
    std::vector<int> dirs;
    for (int b : nbrs_[a]) dirs.push_back(direction(a, b));
    std::sort(dirs.begin(), dirs.end());
    gaps.clear();
    if (dirs.empty()) {
      gaps.push_back({0, kLayoutDirections});
    } else {
      for (std::size_t i = 0; i < dirs.size(); ++i) {
        const int next = i + 1 < dirs.size() ? dirs[i + 1] : dirs.front() + kLayoutDirections;
        gaps.push_back({dirs[i], next - dirs[i]});
      }
    }
    const bool whole_circle = dirs.empty();
    filled.assign(gaps.size(), 0);
    for (std::size_t k = 0; k < hydrogens.size(); ++k) {
      std::size_t best = 0;
      for (std::size_t g = 1; g < gaps.size(); ++g)
        if (gaps[g].second * (filled[best] + 1) > gaps[best].second * (filled[g] + 1)) best = g;
      ++filled[best];
    }
    const bool saturated = count_of(a) == 4;
    std::size_t next_h = 0;
    for (std::size_t g = 0; g < gaps.size(); ++g) {
      const int k = filled[g];
      if (k == 0) continue;
      if (whole_circle) {
        for (int i = 0; i < k; ++i)
          set_at(a, hydrogens[next_h++], double(kLayoutDirections) * i / k);
        continue;
      }
      double spacing = double(gaps[g].second) / (k + 1);
      if (saturated && k > 1) spacing = std::min(spacing, 10.0);
      const double centre = gaps[g].first + gaps[g].second / 2.0;
      for (int i = 0; i < k; ++i)
        set_at(a, hydrogens[next_h++], centre + (i - (k - 1) / 2.0) * spacing);
    }
    for (int h : hydrogens) {
      set_state(h, kPlaced);
      moved.push_back(h);
    }
  }

  // Overlap of hydrogen h at its position with every other atom drawn, and
  // how many of them lie closer than half a standard bond and how many
  // closer than 0.3 of one (the ones to avoid first).
  const double severe2 = 0.09 * kLayoutBondUnits * kLayoutBondUnits;
  auto overlap = [&](int h, const std::vector<int>& others, int* clash, int* severe) {
    double total = 0.0;
    *clash = 0;
    *severe = 0;
    const double near2 = double(kLayoutBondUnits) * kLayoutBondUnits;
    for (int c : others) {
      if (c == h || c == nbrs_[h][0] || state(c) != kPlaced) continue;
      const double dx = X(h) - X(c), dy = Y(h) - Y(c);
      if (std::fabs(dx) >= kLayoutBondUnits || std::fabs(dy) >= kLayoutBondUnits) continue;
      const double d2 = dx * dx + dy * dy;
      if (d2 < kClashDistance * kClashDistance) ++*clash;
      if (d2 < severe2) ++*severe;
      if (d2 < near2) total += kPenaltyScale / (d2 + 1.0);
    }
    return total;
  };
  // The atoms in a grid of cells one standard bond wide (cell indices
  // clamped to the grid, which only merges far cells): an atom closer than a
  // bond to a point in x and in y lies in the 3 x 3 cells around it. Atoms
  // are gathered as their places in `atoms` and scored in that order, which
  // keeps the sums those of a scan over all of them.
  const int m = static_cast<int>(atoms.size());
  if (m == 0 || moved.empty()) return;
  int x0 = X(atoms[0]), y0 = Y(atoms[0]), x1 = x0, y1 = y0;
  for (int c : atoms) {
    x0 = std::min(x0, X(c));
    x1 = std::max(x1, X(c));
    y0 = std::min(y0, Y(c));
    y1 = std::max(y1, Y(c));
  }
  constexpr int kCell = kLayoutBondUnits;
  constexpr long kMaxCells = 256;
  const int cols =
      static_cast<int>(std::min<long>((static_cast<long>(x1) - x0) / kCell + 1, kMaxCells));
  const int rows =
      static_cast<int>(std::min<long>((static_cast<long>(y1) - y0) / kCell + 1, kMaxCells));
  auto col_of = [&](int x) {
    const long k = (static_cast<long>(x) - x0) / kCell - (x < x0 ? 1 : 0);
    return static_cast<int>(std::clamp<long>(k, 0, cols - 1));
  };
  auto row_of = [&](int y) {
    const long k = (static_cast<long>(y) - y0) / kCell - (y < y0 ? 1 : 0);
    return static_cast<int>(std::clamp<long>(k, 0, rows - 1));
  };
  std::vector<int> head(static_cast<std::size_t>(cols) * rows, -1);
  std::vector<int> next(static_cast<std::size_t>(m), -1), prev(static_cast<std::size_t>(m), -1);
  std::vector<int> cell_of(static_cast<std::size_t>(m), 0);
  std::vector<int> place_of(static_cast<std::size_t>(n_) + 1, -1);
  auto link = [&](int p, int cell) {
    cell_of[static_cast<std::size_t>(p)] = cell;
    prev[static_cast<std::size_t>(p)] = -1;
    next[static_cast<std::size_t>(p)] = head[static_cast<std::size_t>(cell)];
    if (head[static_cast<std::size_t>(cell)] >= 0)
      prev[static_cast<std::size_t>(head[static_cast<std::size_t>(cell)])] = p;
    head[static_cast<std::size_t>(cell)] = p;
  };
  auto unlink = [&](int p) {
    const std::size_t i = static_cast<std::size_t>(p);
    if (prev[i] >= 0)
      next[static_cast<std::size_t>(prev[i])] = next[i];
    else
      head[static_cast<std::size_t>(cell_of[i])] = next[i];
    if (next[i] >= 0) prev[static_cast<std::size_t>(next[i])] = prev[i];
  };
  for (int p = 0; p < m; ++p) {
    const int c = atoms[static_cast<std::size_t>(p)];
    place_of[static_cast<std::size_t>(c)] = p;
    link(p, row_of(Y(c)) * cols + col_of(X(c)));
  }
  // The atoms whose cells lie within `span` cells of the point, in the order
  // of `atoms`.
  std::vector<int> places;
  auto gather = [&](int x, int y, int span, std::vector<int>& out) {
    places.clear();
    const int cx = col_of(x), cy = row_of(y);
    for (int r = std::max(0, cy - span); r <= std::min(rows - 1, cy + span); ++r) {
      for (int k = std::max(0, cx - span); k <= std::min(cols - 1, cx + span); ++k) {
        for (int p = head[static_cast<std::size_t>(r * cols + k)]; p >= 0;
             p = next[static_cast<std::size_t>(p)])
          places.push_back(p);
      }
    }
    std::sort(places.begin(), places.end());
    out.clear();
    for (int p : places) out.push_back(atoms[static_cast<std::size_t>(p)]);
  };

  // While one hydrogen swings round its atom nothing else moves, so only the
  // atoms within reach of the circle it sweeps are scored.
  std::vector<int> near, within_reach;
  for (int round = 0; round < 2; ++round) {
    for (int h : moved) {
      int clash = 0, severe = 0;
      gather(X(h), Y(h), 1, near);
      double best = overlap(h, near, &clash, &severe);
      if (clash == 0) continue;
      int best_severe = severe;
      const int a = nbrs_[h][0];
      const int reach = kLayoutBondUnits + static_cast<int>(std::ceil(layoutBondUnits(a, h))) + 1;
      gather(X(a), Y(a), reach / kCell + 1, near);
      within_reach.clear();
      for (int c : near) {
        if (std::abs(X(c) - X(a)) < reach && std::abs(Y(c) - Y(a)) < reach)
          within_reach.push_back(c);
      }
      const int keep_x = X(h), keep_y = Y(h);
      int best_x = keep_x, best_y = keep_y;
      for (int d = 0; d < kLayoutDirections; ++d) {
        set_at(a, h, d);
        const double o = overlap(h, within_reach, &clash, &severe);
        if (severe < best_severe || (severe == best_severe && o < best - 1e-9)) {
          best = o;
          best_severe = severe;
          best_x = X(h);
          best_y = Y(h);
        }
      }
      X(h) = best_x;
      Y(h) = best_y;
      const int p = place_of[static_cast<std::size_t>(h)];
      if (p >= 0) {
        unlink(p);
        link(p, row_of(Y(h)) * cols + col_of(X(h)));
      }
    }
  }
}

bool Layout::hydrogens_crowded(const std::vector<int>& atoms) const {
  const double severe2 = 0.09 * kLayoutBondUnits * kLayoutBondUnits;
  for (int h : atoms) {
    if (!hidden_[h]) continue;
    for (int c : atoms) {
      if (c == h || c == nbrs_[h][0]) continue;
      const double dx = X(h) - X(c), dy = Y(h) - Y(c);
      if (dx * dx + dy * dy < severe2) return true;
    }
  }
  return false;
}

bool Layout::grow_chain(const std::vector<int>& atoms, bool strict) {
  int a = 0;
  for (int c : atoms) {
    if (state(c) != kPlaced || layoutWork.unplacedNeighbours[c] <= 0) continue;
    if (strict && in_undrawn_ring(c)) continue;
    if (a == 0 || weight(c) > weight(a)) a = c;
  }
  if (a == 0) return false;
  int b = 0;
  for (int c : nbrs_[a]) {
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
      for (int b : all_nbrs_[atoms[i]])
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
    if (hydrogens_crowded(atoms)) {
      // A cage with no free direction for some hydrogen: draw this molecule
      // again with every hydrogen taking part in the growth and the repairs.
      for (int a : atoms) {
        hidden_[a] = 0;
        nbrs_[a] = all_nbrs_[a];
        set_state(a, kUnplaced);
      }
      for (int a : atoms) {
        layoutWork.unplacedNeighbours[a] = degree(a);
        for (int r : rings_of_[a]) ring_drawn_[r] = 0;
      }
      layout_component(atoms);
    }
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

double layoutBondUnits(int a, int b) {
  const Layout2DWork& w = layoutWork;
  auto small_neighbours = [&](int atom) {
    int count = 0;
    const CTAtom& rec = atomOf(currentCT, atom);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int c = rec.nbr[k];
      if (c > 0 && c <= currentCT->nAtoms && w.smallGroup[c]) ++count;
    }
    return count;
  };
  if (small_neighbours(a) >= 2 || small_neighbours(b) >= 2) return 384.0;
  const bool end_a = w.neighbourCount[a] == 1, end_b = w.neighbourCount[b] == 1;
  if ((end_a && w.smallGroup[b]) || (end_b && w.smallGroup[a])) return 371.2;
  if (end_a || end_b) return 448.0;
  if (!w.smallGroup[a] && !w.smallGroup[b]) return 640.0;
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
