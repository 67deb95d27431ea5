// Kekule assignment of aromatic systems (covabo): label the systems, repair
// aromatic N-oxides and ring amides, pick the atoms that need a double bond
// and pair them up along aromatic bonds.
//
// The pairing is a perfect matching of the candidate atoms. The choices follow
// a depth-first search (lowest-numbered candidate first, its bonds in
// neighbour-list order, forced pairs propagated after each choice), but every
// choice is vetted with Edmonds' blossom algorithm (J. Edmonds, Paths, trees
// and flowers, Can. J. Math. 17 (1965) 449) before it is taken: a choice is
// kept exactly when the plain search would have found a complete assignment
// below it, so the result equals the plain search's first success while the
// work stays polynomial and no recursion is needed.
#include <array>
#include <cstddef>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/valence.h"

namespace Dravin::Implementation {
namespace {

bool valid_atom(const _CT* ct, int n) {
  return n >= 1 && n <= ct->nAtoms;
}

int count_neighbours(const CTAtom& atom) {
  int count = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] != 0) ++count;
  }
  return count;
}

bool is_aromatic_atom(const CTAtom& atom) {
  return (atom.atomFlags & kAtomAromaticBit) != 0;
}
bool is_aromatic_bond(const CTAtom& atom, int k) {
  return (atom.bondFlags[k] & kBondAromaticBit) != 0;
}

// Sets the order of bond a-b on both atoms.
void set_order(_CT* ct, int a, int b, int order) {
  const int ka = neighbourPlace(ct, a, b);
  const int kb = neighbourPlace(ct, b, a);
  if (ka >= 0) atomOf(ct, a).bondOrder[ka] = order;
  if (kb >= 0) atomOf(ct, b).bondOrder[kb] = order;
}

// Clears `bits` of bond a-b on both atoms.
void clear_bond_bits(_CT* ct, int a, int b, std::uint32_t bits) {
  const int ka = neighbourPlace(ct, a, b);
  const int kb = neighbourPlace(ct, b, a);
  if (ka >= 0) atomOf(ct, a).bondFlags[ka] &= ~bits;
  if (kb >= 0) atomOf(ct, b).bondFlags[kb] &= ~bits;
}

// Connected aromatic systems: spread from each unlabelled aromatic atom over
// aromatic bonds, marking atomWord6 with the system number. Returns the
// members of each system in ascending atom order.
std::vector<std::vector<int>> label_systems(_CT* ct) {
  for (int n = 1; n <= ct->nAtoms; ++n) atomOf(ct, n).atomWord6 = 0;
  int systems = 0;
  std::vector<int> queue;
  for (int start = 1; start <= ct->nAtoms; ++start) {
    CTAtom& first = atomOf(ct, start);
    if (!is_aromatic_atom(first) || first.atomWord6 != 0) continue;
    first.atomWord6 = ++systems;
    queue.assign(1, start);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const CTAtom& atom = atomOf(ct, queue[head]);
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int m = atom.nbr[k];
        if (!valid_atom(ct, m) || !is_aromatic_bond(atom, k)) continue;
        CTAtom& next = atomOf(ct, m);
        if (next.atomWord6 != 0) continue;
        next.atomWord6 = systems;
        queue.push_back(m);
      }
    }
  }
  std::vector<std::vector<int>> members(static_cast<std::size_t>(systems));
  std::vector<int> sizes(static_cast<std::size_t>(systems), 0);
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const int s = atomOf(ct, n).atomWord6;
    if (s > 0) ++sizes[static_cast<std::size_t>(s - 1)];
  }
  for (std::size_t s = 0; s < members.size(); ++s)
    members[s].reserve(static_cast<std::size_t>(sizes[s]));
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const int s = atomOf(ct, n).atomWord6;
    if (s > 0) members[static_cast<std::size_t>(s - 1)].push_back(n);
  }
  return members;
}

// Divalent neutral O, S and Se (furan, thiophene, selenophene) and their
// trivalent onium forms donate a lone pair and keep single bonds.
bool keeps_single_bonds(const _CT* ct, int n) {
  const CTAtom& atom = atomOf(ct, n);
  if (atom.element != kOxygen && atom.element != kSulfur && atom.element != kSelenium) return false;
  const int degree = count_neighbours(atom);
  return (degree == 2 && atom.charge == 0) || (degree == 3 && atom.charge == 1);
}

// Aromatic N-oxide written with N=O or an aromatic N-O bond: make it N(+)-O(-)
// so that the nitrogen joins the ring's double bonds.
void repair_n_oxide(_CT* ct, int n) {
  CTAtom& nitrogen = atomOf(ct, n);
  if (nitrogen.element != kNitrogen || count_neighbours(nitrogen) != 3) return;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int o = nitrogen.nbr[k];
    if (!valid_atom(ct, o)) continue;
    const CTAtom& oxygen = atomOf(ct, o);
    if (oxygen.element != kOxygen || count_neighbours(oxygen) != 1) continue;
    if (nitrogen.bondOrder[k] != 2 && !is_aromatic_bond(nitrogen, k)) continue;
    int single_aromatic = 0;
    for (int j = 0; j < kMaxNeighbours; ++j) {
      if (j == k || nitrogen.nbr[j] == 0) continue;
      if (nitrogen.bondOrder[j] == 1 && is_aromatic_bond(nitrogen, j)) ++single_aromatic;
    }
    if (single_aromatic != 2) continue;

    nitrogen.charge = 1;
    atomOf(ct, o).charge = -1;
    set_order(ct, n, o, 1);
    clear_bond_bits(ct, n, o, kBondAromaticBit);
    atomOf(ct, o).atomFlags &= ~kAtomAromaticBit;
    // A carbanion written next to the N-oxide was the other half of the same
    // charge separation.
    for (int j = 0; j < kMaxNeighbours; ++j) {
      const int c = nitrogen.nbr[j];
      if (!valid_atom(ct, c) || !is_aromatic_bond(nitrogen, j)) continue;
      CTAtom& carbon = atomOf(ct, c);
      if (carbon.element == kCarbon && carbon.charge == -1) carbon.charge = 0;
    }
    return;
  }
}

// Ring amide N-C(=O) written aromatic: the amide bond cannot carry a ring
// double bond, so both atoms leave the assignment and the nitrogen keeps its
// lone pair.
void repair_ring_amide(_CT* ct, int n) {
  CTAtom& nitrogen = atomOf(ct, n);
  if (nitrogen.element != kNitrogen || count_neighbours(nitrogen) != 3) return;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int c = nitrogen.nbr[k];
    if (!valid_atom(ct, c) || !is_aromatic_bond(nitrogen, k)) continue;
    const CTAtom& carbon = atomOf(ct, c);
    if (carbon.element != kCarbon || !is_aromatic_atom(carbon) || count_neighbours(carbon) != 3)
      continue;
    bool carbonyl = false;
    for (int j = 0; j < kMaxNeighbours && !carbonyl; ++j) {
      const int o = carbon.nbr[j];
      if (!valid_atom(ct, o) || carbon.bondOrder[j] != 2) continue;
      const CTAtom& oxygen = atomOf(ct, o);
      carbonyl = oxygen.element == kOxygen && count_neighbours(oxygen) == 1;
    }
    if (!carbonyl) continue;

    nitrogen.charge = 0;
    nitrogen.freeElectrons = 2;
    clear_bond_bits(ct, n, c, kBondAromaticBit);
    nitrogen.atomFlags &= ~kAtomAromaticBit;
    atomOf(ct, c).atomFlags &= ~kAtomAromaticBit;
    message("WARNING covabo(): Ambiguous amide bond N(%d)-C(%d)\n", n, c);
    return;
  }
}

// An atom needs a ring double bond unless it already supplies its pi
// electrons otherwise: a three-connected neutral or anionic nitrogen, a
// three-connected non-cationic phosphorus, an anionic two-connected nitrogen,
// an atom with a multiple bond already, or a charged carbon.
bool needs_double_bond(const _CT* ct, int n) {
  const CTAtom& atom = atomOf(ct, n);
  const int degree = count_neighbours(atom);
  if (atom.element == kNitrogen && degree >= 3 && atom.charge != 1) return false;
  if (atom.element == kPhosphorus && degree == 3 && atom.charge != 1) return false;
  if (atom.element == kNitrogen && degree == 2 && atom.charge == -1) return false;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] != 0 && atom.bondOrder[k] > 1) return false;
  }
  if (atom.element == kCarbon && atom.charge != 0) return false;
  return true;
}

// A candidate's candidate neighbours, kept in place: an atom has at most
// kMaxNeighbours of them, so the graph needs no allocation per atom.
class Neighbours {
 public:
  void push_back(int v) { items_[count_++] = v; }
  const int* begin() const { return items_.data(); }
  const int* end() const { return items_.data() + count_; }

 private:
  std::array<int, kMaxNeighbours> items_{};
  std::size_t count_ = 0;
};

// Maximum matching in a general graph (Edmonds' blossom shrinking) over the
// active vertices. Search state is reset only where a search touched it, so a
// single augmentation costs time in proportion to the part it explores.
class BlossomMatcher {
 public:
  BlossomMatcher(const std::vector<Neighbours>& adjacency, const std::vector<char>& active)
      : mate(adjacency.size(), -1),
        adj_(adjacency),
        active_(active),
        parent_(adjacency.size(), -1),
        base_(adjacency.size()),
        in_tree_(adjacency.size(), 0),
        in_blossom_(adjacency.size(), 0),
        lca_mark_(adjacency.size(), 0),
        touched_mark_(adjacency.size(), 0) {
    for (std::size_t v = 0; v < base_.size(); ++v) base_[v] = static_cast<int>(v);
    // A search visits each vertex at most once: room for all of them at once.
    touched_.reserve(adjacency.size());
    queue_.reserve(adjacency.size());
  }

  /// Partner of each vertex, -1 when exposed.
  std::vector<int> mate;

  /// Looks for an augmenting path from the exposed active vertex `root` and
  /// flips it; true on success. The matching is unchanged on failure.
  bool augment(int root) {
    const int end = find_path(root);
    const bool found = end >= 0;
    for (int v = end; v >= 0;) {
      const int pv = parent_[static_cast<std::size_t>(v)];
      const int next = mate[static_cast<std::size_t>(pv)];
      mate[static_cast<std::size_t>(v)] = pv;
      mate[static_cast<std::size_t>(pv)] = v;
      v = next;
    }
    reset_search();
    return found;
  }

  /// Marks in `even` the vertices joined to the exposed vertex `root` by an
  /// alternating path of even length (root included), blossoms counted as
  /// their bases' side. Requires a maximum matching, so that the search from
  /// `root` finds no augmenting path; returns false if it finds one anyway.
  bool mark_even(int root, std::vector<char>& even) {
    even.assign(adj_.size(), 0);
    const bool maximum = find_path(root) < 0;
    for (int v : touched_) even[idx(v)] = in_tree_[idx(v)];
    reset_search();
    return maximum;
  }

 private:
  int find_path(int root) {
    touch(root);
    in_tree_[idx(root)] = 1;
    queue_.assign(1, root);
    for (std::size_t head = 0; head < queue_.size(); ++head) {
      const int v = queue_[head];
      for (int to : adj_[idx(v)]) {
        if (!active_[idx(to)]) continue;
        if (base_[idx(v)] == base_[idx(to)] || mate[idx(v)] == to) continue;
        if (to == root || (mate[idx(to)] >= 0 && parent_[idx(mate[idx(to)])] >= 0)) {
          // Odd cycle: shrink the blossom onto its base.
          const int cur = lowest_common_ancestor(v, to);
          blossom_list_.clear();
          mark_path(v, cur, to);
          mark_path(to, cur, v);
          for (std::size_t i = 0; i < touched_.size(); ++i) {
            const int u = touched_[i];
            if (!in_blossom_[idx(base_[idx(u)])]) continue;
            base_[idx(u)] = cur;
            if (!in_tree_[idx(u)]) {
              in_tree_[idx(u)] = 1;
              queue_.push_back(u);
            }
          }
          for (int b : blossom_list_) in_blossom_[idx(b)] = 0;
        } else if (parent_[idx(to)] < 0) {
          touch(to);
          parent_[idx(to)] = v;
          if (mate[idx(to)] < 0) return to;
          const int next = mate[idx(to)];
          touch(next);
          in_tree_[idx(next)] = 1;
          queue_.push_back(next);
        }
      }
    }
    return -1;
  }

  int lowest_common_ancestor(int a, int b) {
    ++lca_stamp_;
    for (;;) {
      a = base_[idx(a)];
      lca_mark_[idx(a)] = lca_stamp_;
      if (mate[idx(a)] < 0) break;
      a = parent_[idx(mate[idx(a)])];
    }
    for (;;) {
      b = base_[idx(b)];
      if (lca_mark_[idx(b)] == lca_stamp_) return b;
      b = parent_[idx(mate[idx(b)])];
    }
  }

  void mark_path(int v, int b, int child) {
    while (base_[idx(v)] != b) {
      set_blossom(base_[idx(v)]);
      set_blossom(base_[idx(mate[idx(v)])]);
      parent_[idx(v)] = child;
      child = mate[idx(v)];
      v = parent_[idx(mate[idx(v)])];
    }
  }

  void set_blossom(int v) {
    if (!in_blossom_[idx(v)]) {
      in_blossom_[idx(v)] = 1;
      blossom_list_.push_back(v);
    }
  }

  // Records a vertex whose search marks must be cleared after the search.
  void touch(int v) {
    if (touched_mark_[idx(v)]) return;
    touched_mark_[idx(v)] = 1;
    touched_.push_back(v);
  }

  void reset_search() {
    for (int v : touched_) {
      parent_[idx(v)] = -1;
      base_[idx(v)] = v;
      in_tree_[idx(v)] = 0;
      touched_mark_[idx(v)] = 0;
    }
    touched_.clear();
  }

  static std::size_t idx(int v) { return static_cast<std::size_t>(v); }

  const std::vector<Neighbours>& adj_;
  const std::vector<char>& active_;
  std::vector<int> parent_;
  std::vector<int> base_;
  std::vector<char> in_tree_;
  std::vector<char> in_blossom_;
  std::vector<unsigned> lca_mark_;
  unsigned lca_stamp_ = 0;
  std::vector<char> touched_mark_;
  std::vector<int> touched_;
  std::vector<int> queue_;
  std::vector<int> blossom_list_;
};

// One aromatic system's candidate atoms and the aromatic bonds between them.
struct CandidateGraph {
  std::vector<int> atom;        ///< local index -> atom number, ascending
  std::vector<Neighbours> adj;  ///< candidate neighbours in neighbour-list order
};

// `local` maps atom numbers to candidate indexes; it is all -1 on entry and
// on return.
CandidateGraph candidate_graph(const _CT* ct, const std::vector<int>& candidates,
                               std::vector<int>& local) {
  CandidateGraph g;
  g.atom = candidates;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    local[static_cast<std::size_t>(candidates[i])] = static_cast<int>(i);
  g.adj.resize(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const CTAtom& atom = atomOf(ct, candidates[i]);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int m = atom.nbr[k];
      if (!valid_atom(ct, m) || !is_aromatic_bond(atom, k)) continue;
      const int j = local[static_cast<std::size_t>(m)];
      if (j >= 0) g.adj[i].push_back(j);
    }
  }
  for (int n : candidates) local[static_cast<std::size_t>(n)] = -1;
  return g;
}

// Pairs active candidates greedily in search order (lowest first, neighbours
// in list order) as the start of a maximum matching; returns the number of
// active candidates.
std::size_t match_greedily(const CandidateGraph& g, const std::vector<char>& active,
                           std::vector<int>& mate) {
  std::size_t count = 0;
  for (std::size_t x = 0; x < g.atom.size(); ++x) {
    if (!active[x]) continue;
    ++count;
    if (mate[x] >= 0) continue;
    for (int y : g.adj[x]) {
      if (active[static_cast<std::size_t>(y)] && mate[static_cast<std::size_t>(y)] < 0) {
        mate[x] = y;
        mate[static_cast<std::size_t>(y)] = static_cast<int>(x);
        break;
      }
    }
  }
  return count;
}

// The candidates whose removal leaves a completely pairable rest, for an odd
// candidate count. By the Gallai-Edmonds decomposition these are, when a
// maximum matching leaves exactly one candidate unpaired, the candidates that
// an even alternating path joins to it; with more than one unpaired there
// are none. Knowing them spares the attempts that must fail.
std::vector<char> spare_candidates(const CandidateGraph& g) {
  const std::vector<char> active(g.atom.size(), 1);
  BlossomMatcher matcher(g.adj, active);
  match_greedily(g, active, matcher.mate);
  for (std::size_t x = 0; x < g.atom.size(); ++x) {
    if (matcher.mate[x] < 0) matcher.augment(static_cast<int>(x));
  }
  int unpaired = -1, count = 0;
  for (std::size_t x = 0; x < g.atom.size(); ++x) {
    if (matcher.mate[x] < 0) {
      unpaired = static_cast<int>(x);
      ++count;
    }
  }
  std::vector<char> spare(g.atom.size(), 0);
  if (count != 1) return spare;
  if (!matcher.mark_even(unpaired, spare))
    spare.assign(g.atom.size(), 1);  // not maximum: prune nothing
  return spare;
}

// One attempt: the candidates marked in `active` receive double bonds in
// pairs. Returns true and leaves the double bonds in the CT on success;
// on failure every bond set here is back at order 1.
bool assign_double_bonds(_CT* ct, const CandidateGraph& g, std::vector<char> active) {
  const std::size_t size = g.atom.size();
  BlossomMatcher matcher(g.adj, active);
  std::vector<int>& mate = matcher.mate;

  // A complete assignment exists exactly when the candidates have a perfect
  // matching; greedy pairs in search order, then augmenting paths.
  if (match_greedily(g, active, mate) % 2 != 0) return false;
  for (std::size_t x = 0; x < size; ++x) {
    if (active[x] && mate[x] < 0 && !matcher.augment(static_cast<int>(x))) return false;
  }

  std::vector<int> degree(size, 0);
  std::vector<int> forced;
  forced.reserve(size);
  for (std::size_t x = 0; x < size; ++x) {
    if (!active[x]) continue;
    for (int y : g.adj[x]) {
      if (active[static_cast<std::size_t>(y)]) ++degree[x];
    }
    if (degree[x] == 1) forced.push_back(static_cast<int>(x));
  }
  std::vector<std::pair<int, int>> recorded;
  recorded.reserve(size / 2 + 1);

  auto deactivate = [&](int v) {
    active[static_cast<std::size_t>(v)] = 0;
    for (int z : g.adj[static_cast<std::size_t>(v)]) {
      const std::size_t zi = static_cast<std::size_t>(z);
      if (active[zi] && --degree[zi] == 1) forced.push_back(z);
    }
  };
  auto commit = [&](int x, int y) {
    set_order(ct, g.atom[static_cast<std::size_t>(x)], g.atom[static_cast<std::size_t>(y)], 2);
    recorded.emplace_back(x, y);
    mate[static_cast<std::size_t>(x)] = y;
    mate[static_cast<std::size_t>(y)] = x;
    deactivate(x);
    deactivate(y);
  };
  // Can x-y be a double bond with the rest still completable? The current
  // matching is perfect on the active atoms; drop x and y and re-pair their
  // old partners by one augmenting path.
  auto feasible = [&](int x, int y) {
    const std::size_t xi = static_cast<std::size_t>(x), yi = static_cast<std::size_t>(y);
    if (mate[xi] == y) return true;
    const int px = mate[xi], py = mate[yi];
    active[xi] = active[yi] = 0;
    mate[xi] = mate[yi] = -1;
    mate[static_cast<std::size_t>(px)] = mate[static_cast<std::size_t>(py)] = -1;
    const bool ok = matcher.augment(px);
    active[xi] = active[yi] = 1;
    if (!ok) {
      mate[xi] = px;
      mate[static_cast<std::size_t>(px)] = x;
      mate[yi] = py;
      mate[static_cast<std::size_t>(py)] = y;
    }
    return ok;
  };
  // Candidates left with a single candidate neighbour must pair with it.
  auto propagate = [&]() {
    while (!forced.empty()) {
      const int x = forced.back();
      forced.pop_back();
      const std::size_t xi = static_cast<std::size_t>(x);
      if (!active[xi] || degree[xi] != 1) continue;
      for (int y : g.adj[xi]) {
        if (!active[static_cast<std::size_t>(y)]) continue;
        if (!feasible(x, y)) return false;  // unreachable while the matching is perfect
        commit(x, y);
        break;
      }
    }
    return true;
  };

  bool ok = propagate();
  for (std::size_t x = 0; ok && x < size; ++x) {
    if (!active[x]) continue;
    bool chosen = false;
    for (int y : g.adj[x]) {
      if (!active[static_cast<std::size_t>(y)] || !feasible(static_cast<int>(x), y)) continue;
      commit(static_cast<int>(x), y);
      chosen = true;
      break;
    }
    ok = chosen && propagate();
  }
  if (!ok) {
    for (const auto& [x, y] : recorded) {
      set_order(ct, g.atom[static_cast<std::size_t>(x)], g.atom[static_cast<std::size_t>(y)], 1);
    }
  }
  return ok;
}

}  // namespace

int covabo() {
  _CT* ct = currentCT;
  const std::vector<std::vector<int>> systems = label_systems(ct);
  if (systems.empty()) return 1;

  int failures = 0;
  std::vector<int> local(static_cast<std::size_t>(ct->nAtoms) + 1, -1);
  for (std::size_t s = 0; s < systems.size(); ++s) {
    const std::vector<int>& members = systems[s];

    // Repairs first, so that an atom changed by a repair of a later atom
    // (the oxygen or carbanion of an N-oxide) is judged in its final state.
    for (int n : members) {
      if (!is_aromatic_atom(atomOf(ct, n)) || keeps_single_bonds(ct, n)) continue;
      repair_n_oxide(ct, n);
      repair_ring_amide(ct, n);
    }
    std::vector<int> candidates;
    candidates.reserve(members.size());
    for (int n : members) {
      if (!is_aromatic_atom(atomOf(ct, n)) || keeps_single_bonds(ct, n)) continue;
      if (needs_double_bond(ct, n)) candidates.push_back(n);
    }

    // An odd count needs one neutral nitrogen to act as a pyrrole-type
    // nitrogen; try them in atom order.
    std::vector<std::size_t> removable;
    if (candidates.size() % 2 != 0) {
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        const CTAtom& atom = atomOf(ct, candidates[i]);
        if (atom.element == kNitrogen && atom.charge == 0) removable.push_back(i);
      }
    }

    const CandidateGraph graph = candidate_graph(ct, candidates, local);
    // With an odd count the first attempt (every candidate) cannot pair up,
    // and an attempt without a nitrogen that is no spare candidate cannot
    // either; skipping them leaves the first successful attempt unchanged.
    const bool odd = candidates.size() % 2 != 0;
    const std::vector<char> spare =
        odd && !removable.empty() ? spare_candidates(graph) : std::vector<char>();
    bool done = false;
    for (std::size_t t = odd ? 1 : 0; t <= removable.size() && !done; ++t) {
      if (t >= 1 && !spare[removable[t - 1]]) continue;
      std::vector<char> active(candidates.size(), 1);
      if (t >= 1) active[removable[t - 1]] = 0;
      done = assign_double_bonds(ct, graph, active);
    }
    if (!done) {
      message("ERROR covabo(): Unambigeous bond assignment failed for system %d\n",
              static_cast<int>(s) + 1);
      ++failures;
    }
  }

  if (failures > 0) {
    message("ERROR covabo(): error(s) in %d separate system(s) (of %d)\n", failures,
            static_cast<int>(systems.size()));
    return 0;
  }
  return 1;
}

}  // namespace Dravin::Implementation
