// The SMILES writer: the writer's graph of a CT, its aromatic rings and the
// text in a given atom order, with ring-closure digits, branches and
// configurations written so that the reader restores them.
#include "dravin/rwbuff/wsmiles.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <utility>

#include "dravin/data/elements.h"
#include "dravin/rwbuff/smiles_graph.h"

namespace Dravin::Implementation::smiles_out {

namespace {

/// Stands for a hydrogen among a centre's neighbours; sorts after every atom.
constexpr long long kHydrogenToken = LLONG_MAX / 4;

/// Largest ring the writer's ring search looks at.
constexpr int kLargestAromaticRing = 7;

/// Double bonds in rings smaller than this are cis by construction and carry
/// no written configuration.
constexpr int kSmallestStereoRing = 8;

// A hydrogen folds into its neighbour only when it is uncharged and not a radical, carries no mass
// number unless fold_isotopes is set, and has exactly one neighbour that is not itself a hydrogen.
bool foldable_hydrogen(const _CT* ct, int n, bool fold_isotopes) {
  const CTAtom& a = atomOf(ct, n);
  if (a.element != 1 || a.charge != 0 || a.radical != 0) return false;
  if (a.mass != 0 && !fold_isotopes) return false;
  if (neighbourCount(ct, n) != 1) return false;
  // This keeps the last nonzero entry; with exactly one neighbour, that entry is the neighbour.
  int other = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (a.nbr[k] > 0) other = a.nbr[k];
  }
  return atomOf(ct, other).element != 1 && a.bondOrder[0] <= 1;
}

/// Breadth-first shortest paths over the graph, with the search arrays kept
/// between searches and reset only where a search reached.
class PathSearch {
 public:
  // A parent_ of -1 marks an atom the current search has not reached. Every search puts the atoms
  // it queued back to -1, so the next search finds every parent_ at -1 without a full reset.
  explicit PathSearch(std::size_t n) : parent_(n, -1), depth_(n, 0) {}

  /// Shortest path from `from` to `to` that avoids the direct bond between
  /// them, over atoms `allowed` admits, of at most `max_atoms` atoms; empty
  /// when none.
  template <class Allowed>
  std::vector<int> ring_path(const Graph& g, int from, int to, int max_atoms, Allowed allowed) {
    std::vector<int> path;
    ring_path(g, from, to, max_atoms, allowed, path);
    return path;
  }

  /// The same path written into `path` (empty when none), whose storage is
  /// reused from search to search.
  template <class Allowed>
  void ring_path(const Graph& g, int from, int to, int max_atoms, Allowed allowed,
                 std::vector<int>& path) {
    path.clear();
    // `from` becomes its own parent, so the parent_ check below never queues it again.
    queue_.assign(1, from);
    parent_[at(from)] = from;
    depth_[at(from)] = 0;
    for (std::size_t head = 0; head < queue_.size() && path.empty(); ++head) {
      const int x = queue_[head];
      // Depth counts bonds from `from`, so an atom at depth d would extend the path to d+2 atoms.
      // With max_atoms 7, atoms up to depth 5 are expanded and a path has at most 7 atoms.
      if (depth_[at(x)] + 1 >= max_atoms) continue;
      for (const auto& [y, bond] : g.adj[at(x)]) {
        (void)bond;
        // Skipping the direct bond makes the path found the rest of a ring through that bond.
        if (x == from && y == to) continue;
        // In breadth-first order, the first time `to` is reached is by a shortest path over
        // allowed atoms.
        if (parent_[at(y)] >= 0 || !allowed(y)) continue;
        parent_[at(y)] = x;
        depth_[at(y)] = depth_[at(x)] + 1;
        queue_.push_back(y);
        if (y == to) {
          // This walks parent_ back from `to` and then reverses, so the path runs from `from` to
          // `to`.
          for (int z = to; z != from; z = parent_[at(z)]) path.push_back(z);
          path.push_back(from);
          std::reverse(path.begin(), path.end());
          break;
        }
      }
    }
    // Only queued atoms were given parents. depth_ needs no reset because every depth is written
    // before it is read.
    for (int x : queue_) parent_[at(x)] = -1;
  }

 private:
  static std::size_t at(int i) { return static_cast<std::size_t>(i); }
  std::vector<int> parent_, depth_, queue_;
};

// Index of the bond between a and b, or -1 when they are not bonded; a scan of a's list of at most
// kMaxNeighbours entries.
int bond_between(const Graph& g, int a, int b) {
  for (const auto& [y, bond] : g.adj[static_cast<std::size_t>(a)]) {
    if (y == b) return bond;
  }
  return -1;
}

}  // namespace

// Every pair is compared; the parity of the inversion count equals the parity of the exchanges
// needed to sort. Equal values add no inversion. Example: {3,1,2} has two inversions, so it is
// even.
bool oddPermutation(const std::vector<long long>& values) {
  int inversions = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = i + 1; j < values.size(); ++j) {
      if (values[i] > values[j]) ++inversions;
    }
  }
  return inversions % 2 != 0;
}

Graph graphOf(const _CT* ct, bool fold_isotopes) {
  Graph g;
  const int n_atoms = ct->nAtoms;
  // Maps a 1-based CT atom number to its graph index; -1 marks a folded hydrogen.
  std::vector<int> index(static_cast<std::size_t>(n_atoms) + 1, -1);
  // Room for every atom and bond at once (each bond is listed at both ends).
  std::size_t ends = 0;
  // Each bond is counted at both of its ends, hence ends / 2 bonds.
  for (int n = 1; n <= n_atoms; ++n) ends += static_cast<std::size_t>(neighbourCount(ct, n));
  g.atoms.reserve(static_cast<std::size_t>(n_atoms));
  g.bonds.reserve(ends / 2);
  for (int n = 1; n <= n_atoms; ++n) {
    if (foldable_hydrogen(ct, n, fold_isotopes)) continue;
    const CTAtom& a = atomOf(ct, n);
    index[static_cast<std::size_t>(n)] = static_cast<int>(g.atoms.size());
    GAtom atom;
    atom.element = a.element;
    atom.charge = a.charge;
    // With fold_isotopes, a hydrogen that stays in the graph also loses its mass number.
    atom.mass = (fold_isotopes && a.element == 1) ? 0 : a.mass;
    atom.h = a.nHydrogens;
    atom.radical = a.radical;
    atom.ct = n;
    g.atoms.push_back(atom);
  }
  g.adj.resize(g.atoms.size());
  for (int n = 1; n <= n_atoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    const int i = index[static_cast<std::size_t>(n)];
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int m = a.nbr[k];
      if (m <= 0) continue;
      const int j = index[static_cast<std::size_t>(m)];
      // A bond from a folded hydrogen adds one to its kept neighbour's h instead of becoming a
      // graph bond.
      if (i < 0 && j >= 0) ++g.atoms[static_cast<std::size_t>(j)].h;
      // Each bond is built once, from its lower-numbered CT end, and only when both ends are kept.
      if (i < 0 || j < 0 || m < n) continue;
      GBond bond;
      bond.a = i;
      bond.b = j;
      // Orders outside 1..3 are stored as single.
      bond.order = a.bondOrder[k] >= 1 && a.bondOrder[k] <= 3 ? a.bondOrder[k] : 1;
      const int b = static_cast<int>(g.bonds.size());
      g.bonds.push_back(bond);
      g.adj[static_cast<std::size_t>(i)].emplace_back(j, b);
      g.adj[static_cast<std::size_t>(j)].emplace_back(i, b);
    }
  }
  // Sorting the (neighbour, bond) pairs gives the ascending neighbour order that Graph's adj
  // promises.
  for (auto& list : g.adj) std::sort(list.begin(), list.end());

  // Tetrahedral parities, re-expressed for the graph's neighbour order.
  for (std::size_t i = 0; i < g.atoms.size(); ++i) {
    GAtom& atom = g.atoms[i];
    const CTAtom& a = atomOf(ct, atom.ct);
    // Only tetrahedral parities (±1) are carried over.
    if (a.stereoParity != 1 && a.stereoParity != -1) continue;
    const int count = neighbourCount(ct, atom.ct);
    const int heavy = static_cast<int>(g.adj[i].size());
    // Kept only for centres with at most one hydrogen and either four connections counting
    // hydrogens, or three heavy neighbours and no hydrogen.
    if (atom.h > 1 || !((heavy + atom.h == 4) || (heavy == 3 && atom.h == 0))) continue;
    if (count != 3 && count != 4) continue;
    std::vector<int> sorted;
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (a.nbr[k] > 0) sorted.push_back(a.nbr[k]);
    }
    // The CT parity refers to CT neighbour numbers in ascending order. Mapping each number to its
    // graph index, with a folded hydrogen as kHydrogenToken (above every index), gives the graph's
    // order. An odd permutation flips the sign. Example: graph indices [4,1,3] have two
    // inversions, so the parity is kept.
    std::sort(sorted.begin(), sorted.end());
    std::vector<long long> tokens;
    for (int m : sorted) {
      const int j = index[static_cast<std::size_t>(m)];
      tokens.push_back(j >= 0 ? j : kHydrogenToken);
    }
    atom.parity = oddPermutation(tokens) ? -a.stereoParity : a.stereoParity;
  }

  // Cis/trans marks against the graph's reference substituents.
  PathSearch paths(g.atoms.size());
  for (GBond& bond : g.bonds) {
    if (bond.order != 2) continue;
    const int ca = g.atoms[static_cast<std::size_t>(bond.a)].ct;
    const int cb = g.atoms[static_cast<std::size_t>(bond.b)].ct;
    // bondFlagsOf is called with zero-based atom numbers.
    const std::uint32_t flags = bondFlagsOf(ct, ca - 1, cb - 1);
    if (!(flags & (kBondCis | kBondTrans))) continue;
    int sense = (flags & kBondCis) ? 1 : -1;
    bool usable = true;
    // At each end, the CT reference is the lowest-numbered neighbour other than the partner, and
    // the graph reference is the lowest-numbered one still in the graph. Because graph indices
    // follow CT numbers in order, the latter is also the lowest graph index. Each end where the
    // two differ, such as where a folded hydrogen was lowest, flips the sense. An end with no kept
    // neighbour makes the mark unusable.
    for (const auto& [x, y] : {std::pair{ca, cb}, std::pair{cb, ca}}) {
      int ct_ref = 0;
      const CTAtom& rec = atomOf(ct, x);
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int m = rec.nbr[k];
        if (m > 0 && m != y && (ct_ref == 0 || m < ct_ref)) ct_ref = m;
      }
      int graph_ref = 0;
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int m = rec.nbr[k];
        if (m > 0 && m != y && index[static_cast<std::size_t>(m)] >= 0 &&
            (graph_ref == 0 || m < graph_ref)) {
          graph_ref = m;
        }
      }
      if (graph_ref == 0) usable = false;
      if (graph_ref != ct_ref) sense = -sense;
    }
    if (!usable) continue;
    // A path of at most seven atoms means the bond lies in a ring of fewer than eight members, so
    // its mark is dropped.
    const std::vector<int> ring =
        paths.ring_path(g, bond.a, bond.b, kSmallestStereoRing - 1, [](int) { return true; });
    if (!ring.empty()) continue;
    bond.cistrans = sense;
  }
  return g;
}

void perceiveAromaticity(Graph& g) {
  const std::size_t n = g.atoms.size();
  std::vector<char> candidate(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const GAtom& a = g.atoms[i];
    // Candidates are C, N, O or S with no radical, at least two graph neighbours, at most three
    // connections counting hydrogens, no triple bond and at most one double bond.
    if (a.element != 6 && a.element != 7 && a.element != 8 && a.element != 16) continue;
    if (a.radical != 0) continue;
    if (static_cast<int>(g.adj[i].size()) + a.h > 3 || g.adj[i].size() < 2) continue;
    int doubles = 0;
    bool triple = false;
    for (const auto& [y, b] : g.adj[i]) {
      (void)y;
      if (g.bonds[static_cast<std::size_t>(b)].order == 2) ++doubles;
      if (g.bonds[static_cast<std::size_t>(b)].order == 3) triple = true;
    }
    if (!triple && doubles <= 1) candidate[i] = 1;
  }

  // Rings through each bond between candidates, shortest first; a ring found
  // again through another of its bonds (same members) is kept once. A
  // molecule has few such rings, so the members are compared one ring at a
  // time.
  std::vector<std::vector<int>> rings;
  std::vector<std::vector<int>> seen;  // sorted members of each ring kept
  std::vector<int> ring;
  std::vector<int> key;
  PathSearch paths(n);
  for (const GBond& bond : g.bonds) {
    if (!candidate[static_cast<std::size_t>(bond.a)] ||
        !candidate[static_cast<std::size_t>(bond.b)]) {
      continue;
    }
    // One shortest ring through each candidate bond, over candidate atoms only, of at most
    // kLargestAromaticRing atoms. Rings of fewer than five atoms are skipped.
    paths.ring_path(
        g, bond.a, bond.b, kLargestAromaticRing,
        [&](int y) { return candidate[static_cast<std::size_t>(y)] != 0; }, ring);
    if (ring.size() < 5) continue;
    key.assign(ring.begin(), ring.end());
    std::sort(key.begin(), key.end());
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    rings.push_back(ring);
  }
  if (rings.empty()) return;

  // Pi electrons of atom i inside the atom set `inside`; -1 when it breaks
  // the ring's conjugation.
  auto electrons = [&](int i, const std::vector<char>& inside) {
    // Only the first double bond in adj order decides. It gives one electron when its partner is
    // in the set or the bond is already aromatic; otherwise it breaks conjugation. Without a
    // double bond, these two-electron cases apply: neutral N with three connections, N- with two,
    // neutral O or S with two, and C- with three.
    const GAtom& a = g.atoms[static_cast<std::size_t>(i)];
    for (const auto& [y, b] : g.adj[static_cast<std::size_t>(i)]) {
      const GBond& bond = g.bonds[static_cast<std::size_t>(b)];
      if (bond.order != 2) continue;
      return (inside[static_cast<std::size_t>(y)] || bond.aromatic) ? 1 : -1;
    }
    const int connections = static_cast<int>(g.adj[static_cast<std::size_t>(i)].size()) + a.h;
    if (a.element == 7 && a.charge == 0 && connections == 3) return 2;
    if (a.element == 7 && a.charge == -1 && connections == 2) return 2;
    if ((a.element == 8 || a.element == 16) && a.charge == 0 && connections == 2) return 2;
    if (a.element == 6 && a.charge == -1 && connections == 3) return 2;
    return -1;
  };
  // Marks every member and each bond between consecutive members, including the bond from the last
  // member back to the first.
  auto mark_ring = [&](const std::vector<int>& ring) {
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const int x = ring[k];
      const int y = ring[(k + 1) % ring.size()];
      g.atoms[static_cast<std::size_t>(x)].aromatic = true;
      const int b = bond_between(g, x, y);
      if (b >= 0) g.bonds[static_cast<std::size_t>(b)].aromatic = true;
    }
  };
  std::vector<char> inside(n, 0);  // members of the set being judged, cleared after
  // Applies the 4k+2 rule with k of at least 0. Example: in pyrrole, four carbons with in-ring
  // double bonds give 1 each and the NH nitrogen gives 2, for a total of 6; (6-2) % 4 is 0, so the
  // ring is aromatic.
  auto is_aromatic_set = [&](const std::vector<int>& atoms) {
    // inside is shared between calls, so it is set for this set's members and cleared again before
    // returning.
    for (int x : atoms) inside[static_cast<std::size_t>(x)] = 1;
    int total = 0;
    bool conjugated = true;
    for (int x : atoms) {
      const int e = electrons(x, inside);
      if (e < 0) {
        conjugated = false;
        break;
      }
      total += e;
    }
    for (int x : atoms) inside[static_cast<std::size_t>(x)] = 0;
    return conjugated && total >= 2 && (total - 2) % 4 == 0;
  };
  auto ring_done = [&](const std::vector<int>& ring) {
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const int b = bond_between(g, ring[k], ring[(k + 1) % ring.size()]);
      if (b < 0 || !g.bonds[static_cast<std::size_t>(b)].aromatic) return false;
    }
    return true;
  };

  std::vector<char> done(rings.size(), 0);
  // Passes repeat until none marks a ring. Marking a ring makes its bonds aromatic, which can let
  // a fused ring's outward double bond count on a later pass.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t r = 0; r < rings.size(); ++r) {
      if (done[r] || !is_aromatic_set(rings[r])) continue;
      mark_ring(rings[r]);
      done[r] = 1;
      changed = true;
    }
  }
  // Fused pairs that are aromatic only as a whole (azulene).
  for (std::size_t r = 0; r < rings.size(); ++r) {
    for (std::size_t s = r + 1; s < rings.size(); ++s) {
      // Pairs whose rings are both fully aromatic already are skipped. shared == 2 means the rings
      // share exactly two atoms, one fused bond. The union is judged as one set, which
      // is_aromatic_set needs only as members, not in cyclic order.
      if (ring_done(rings[r]) && ring_done(rings[s])) continue;
      std::vector<int> both = rings[r];
      int shared = 0;
      for (int x : rings[s]) {
        if (std::find(both.begin(), both.end(), x) == both.end()) {
          both.push_back(x);
        } else {
          ++shared;
        }
      }
      if (shared != 2 || !is_aromatic_set(both)) continue;
      mark_ring(rings[r]);
      mark_ring(rings[s]);
    }
  }
}

namespace {

/// The element symbol as the text shows it (lower case when aromatic).
std::string symbol_of(const GAtom& a) {
  // Element numbers below 1 are written as "*". Aromatic atoms lower only the first letter, by
  // ASCII offset, so "Se" becomes "se".
  std::string s = a.element >= 1 ? elementSymbol(a.element) : "*";
  if (a.aromatic && !s.empty()) s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

/// Hydrogens the reader gives an atom written without brackets, -1 when the
/// element has no unbracketed form.
int default_hydrogens(int element, int bond_sum) {
  // These are the same elements and valences as the reader's kOrganicSubset, so an atom written
  // without brackets gets back the hydrogens fillImplicitHydrogens gives.
  struct Row {
    int element;
    int valences[3];
  };
  static constexpr Row kRows[] = {{5, {3, 0, 0}},  {6, {4, 0, 0}},  {7, {3, 0, 0}}, {8, {2, 0, 0}},
                                  {15, {3, 5, 0}}, {16, {2, 4, 6}}, {9, {1, 0, 0}}, {17, {1, 0, 0}},
                                  {35, {1, 0, 0}}, {53, {1, 0, 0}}};
  // The count comes from the lowest valence not below bond_sum; past the highest valence it is 0.
  // Example: sulfur with a bond sum of 3 takes valence 4, so one hydrogen.
  for (const Row& row : kRows) {
    if (row.element != element) continue;
    for (int v : row.valences) {
      if (v != 0 && v >= bond_sum) return v - bond_sum;
    }
    return 0;
  }
  return -1;
}

using BondList = AtomList<std::pair<int, int>>;

// Writes one graph. run calls search for the spanning forest and ring bonds, then assigns ring
// digits, then calls assign_marks, then emits the text. chirality reads digit_sequence_ and
// bond_text reads marks_, so both must come after those steps.
class Writer {
 public:
  Writer(const Graph& g, const std::vector<int>& ranks, bool stereo)
      : g_(g), ranks_(ranks), stereo_(stereo) {}

  std::string run();

 private:
  void search();
  void assign_marks();
  void append_atom(int x);
  std::string bond_text(int bond, int from, int to) const;
  std::string chirality(int x) const;

  // g_ and ranks_ are references, so the graph and the ranks must outlive the Writer; writeGraph
  // uses it for a single call.
  const Graph& g_;
  const std::vector<int>& ranks_;
  bool stereo_;
  // -1 until the search reaches the atom.
  std::vector<int> emitted_;  ///< emission number per atom
  std::vector<int> parent_;
  std::vector<BondList> children_;             ///< (child, bond)
  std::vector<BondList> opens_;                ///< ring bonds opened
  std::vector<BondList> closes_;               ///< ring bonds closed
  std::vector<int> order_;                     ///< atoms in emission order
  std::vector<int> marks_;                     ///< per bond: +1 '/', -1 '\'
  std::vector<int> digit_of_;                  ///< per ring bond
  std::vector<AtomList<int>> digit_sequence_;  ///< per atom: ring partners in digit order
  std::string out_;
};

void Writer::search() {
  const std::size_t n = g_.atoms.size();
  emitted_.assign(n, -1);
  parent_.assign(n, -1);
  children_.assign(n, {});
  opens_.assign(n, {});
  closes_.assign(n, {});
  // Neighbour lists are re-sorted by rank so the depth-first search visits lower ranks first.
  std::vector<BondList> sorted(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& entry : g_.adj[i]) sorted[i].push_back(entry);
    std::sort(sorted[i].begin(), sorted[i].end(), [&](const auto& p, const auto& q) {
      return ranks_[static_cast<std::size_t>(p.first)] < ranks_[static_cast<std::size_t>(q.first)];
    });
  }
  // Atoms in ascending rank; each one not yet reached starts a new component.
  std::vector<int> by_rank(n);
  for (std::size_t i = 0; i < n; ++i) by_rank[i] = static_cast<int>(i);
  std::sort(by_rank.begin(), by_rank.end(), [&](int p, int q) {
    return ranks_[static_cast<std::size_t>(p)] < ranks_[static_cast<std::size_t>(q)];
  });
  int counter = 0;
  std::vector<int> parent_bond(n, -1);
  std::vector<std::pair<int, std::size_t>> stack;
  stack.reserve(n);
  order_.reserve(n);
  // Iterative depth-first search; each stack entry is an atom and the next position in its
  // rank-sorted list.
  for (int start : by_rank) {
    if (emitted_[static_cast<std::size_t>(start)] >= 0) continue;
    stack.assign(1, {start, 0});
    emitted_[static_cast<std::size_t>(start)] = counter++;
    order_.push_back(start);
    while (!stack.empty()) {
      auto& [x, next] = stack.back();
      const auto& list = sorted[static_cast<std::size_t>(x)];
      if (next >= list.size()) {
        stack.pop_back();
        continue;
      }
      const auto [y, bond] = list[next++];
      // Skips the tree bond that led to x.
      if (bond == parent_bond[static_cast<std::size_t>(x)]) continue;
      if (emitted_[static_cast<std::size_t>(y)] < 0) {
        parent_[static_cast<std::size_t>(y)] = x;
        parent_bond[static_cast<std::size_t>(y)] = bond;
        children_[static_cast<std::size_t>(x)].emplace_back(y, bond);
        emitted_[static_cast<std::size_t>(y)] = counter++;
        order_.push_back(y);
        stack.emplace_back(y, 0);
      } else if (emitted_[static_cast<std::size_t>(y)] < emitted_[static_cast<std::size_t>(x)]) {
        // y is an ancestor: the ring opens at y and closes at x.
        opens_[static_cast<std::size_t>(y)].emplace_back(x, bond);
        closes_[static_cast<std::size_t>(x)].emplace_back(y, bond);
      }
    }
  }
  // Openings and closings at each atom follow the emission order of their partners.
  for (std::size_t i = 0; i < n; ++i) {
    auto by_emission = [&](const auto& p, const auto& q) {
      return emitted_[static_cast<std::size_t>(p.first)] <
             emitted_[static_cast<std::size_t>(q.first)];
    };
    std::sort(opens_[i].begin(), opens_[i].end(), by_emission);
    std::sort(closes_[i].begin(), closes_[i].end(), by_emission);
  }
}

void Writer::assign_marks() {
  marks_.assign(g_.bonds.size(), 0);
  // Without stereo, every mark stays 0.
  if (!stereo_) return;
  auto e = [&](int x) { return emitted_[static_cast<std::size_t>(x)]; };
  // The mark of bond b read from x towards c.
  auto seen = [&](int x, int c, int b) {
    return marks_[static_cast<std::size_t>(b)] * (e(x) < e(c) ? 1 : -1);
  };
  std::vector<int> bonds;
  // Only double bonds that are written with a configuration: non-aromatic, order 2, nonzero
  // cistrans.
  for (std::size_t b = 0; b < g_.bonds.size(); ++b) {
    const GBond& bond = g_.bonds[b];
    if (bond.cistrans != 0 && !bond.aromatic && bond.order == 2)
      bonds.push_back(static_cast<int>(b));
  }
  // Bonds are handled in the order their first end is written, so marks set by earlier double
  // bonds are in place for conjugated later ones.
  std::sort(bonds.begin(), bonds.end(), [&](int p, int q) {
    const GBond& a = g_.bonds[static_cast<std::size_t>(p)];
    const GBond& b = g_.bonds[static_cast<std::size_t>(q)];
    return std::min(e(a.a), e(a.b)) < std::min(e(b.a), e(b.b));
  });
  for (int b : bonds) {
    const GBond& bond = g_.bonds[static_cast<std::size_t>(b)];
    int chosen[2] = {-1, -1}, via[2] = {-1, -1}, ref[2] = {-1, -1};
    bool possible = true;
    // The end written first takes the first mark.
    const bool a_first = e(bond.a) < e(bond.b);
    const int ends[2] = {a_first ? bond.a : bond.b, a_first ? bond.b : bond.a};
    for (int s = 0; s < 2; ++s) {
      const int x = ends[s];
      const int other = ends[1 - s];
      std::vector<std::pair<int, int>> options;
      for (const auto& [c, cb] : g_.adj[static_cast<std::size_t>(x)]) {
        if (c == other) continue;
        if (ref[s] < 0) ref[s] = c;  // lowest index: adj is ascending
        const GBond& sb = g_.bonds[static_cast<std::size_t>(cb)];
        // Only non-aromatic single bonds can carry a direction mark.
        if (sb.order == 1 && !sb.aromatic) options.emplace_back(c, cb);
      }
      std::sort(options.begin(), options.end(),
                [&](const auto& p, const auto& q) { return e(p.first) < e(q.first); });
      int marked = 0;
      for (const auto& [c, cb] : options) {
        if (marks_[static_cast<std::size_t>(cb)] != 0) ++marked;
      }
      // An end with no such bond, or with two already marked, cannot carry the configuration; the
      // bond is then written without one.
      if (options.empty() || marked > 1) {
        possible = false;
        break;
      }
      // Prefers the single bond an earlier double bond has already marked; otherwise takes the
      // first written neighbour.
      chosen[s] = options.front().first;
      via[s] = options.front().second;
      for (const auto& [c, cb] : options) {
        if (marks_[static_cast<std::size_t>(cb)] != 0) {
          chosen[s] = c;
          via[s] = cb;
        }
      }
    }
    if (!possible) continue;
    // relation is +1 when the chosen substituents are cis. The graph sense flips once for each end
    // whose chosen neighbour is not its reference. Example: cistrans -1 with one end differing
    // gives +1.
    const int relation =
        bond.cistrans * (chosen[0] == ref[0] ? 1 : -1) * (chosen[1] == ref[1] ? 1 : -1);
    const int m0 = marks_[static_cast<std::size_t>(via[0])];
    const int m1 = marks_[static_cast<std::size_t>(via[1])];
    if (m0 != 0 && m1 != 0) continue;  // both fixed by neighbours: keep them
    // With neither end fixed, the first end's bond takes +1 arbitrarily.
    if (m0 == 0 && m1 == 0) marks_[static_cast<std::size_t>(via[0])] = 1;
    if (marks_[static_cast<std::size_t>(via[0])] != 0) {
      // Marks read outward from each end towards its substituent agree for cis and differ for
      // trans. want is the outward mark the other end needs, turned back into the stored
      // earlier-to-later form.
      const int want = relation * seen(ends[0], chosen[0], via[0]);
      marks_[static_cast<std::size_t>(via[1])] = want * (e(ends[1]) < e(chosen[1]) ? 1 : -1);
    } else {
      const int want = relation * seen(ends[1], chosen[1], via[1]);
      marks_[static_cast<std::size_t>(via[0])] = want * (e(ends[0]) < e(chosen[0]) ? 1 : -1);
    }
  }
}

std::string Writer::bond_text(int bond, int from, int to) const {
  const GBond& b = g_.bonds[static_cast<std::size_t>(bond)];
  // Aromatic bonds get no symbol; the lower-case atoms imply them.
  if (b.aromatic) return "";
  if (b.order == 2) return "=";
  if (b.order == 3) return "#";
  const int mark = marks_[static_cast<std::size_t>(bond)];
  if (mark != 0) {
    // Marks are kept from the earlier written atom towards the later one.
    const bool forward =
        emitted_[static_cast<std::size_t>(from)] < emitted_[static_cast<std::size_t>(to)];
    return (mark * (forward ? 1 : -1)) > 0 ? "/" : "\\";
  }
  // A single bond between two aromatic atoms is written "-" so it is not read as an aromatic bond.
  if (g_.atoms[static_cast<std::size_t>(from)].aromatic &&
      g_.atoms[static_cast<std::size_t>(to)].aromatic) {
    return "-";
  }
  return "";
}

std::string Writer::chirality(int x) const {
  const GAtom& a = g_.atoms[static_cast<std::size_t>(x)];
  if (!stereo_ || a.parity == 0) return "";
  // Doubling makes every neighbour key even and the hydrogen's key odd, so all keys differ. Only
  // relative order matters, since both lists are measured against the same ascending order.
  auto e = [&](int y) { return 2LL * emitted_[static_cast<std::size_t>(y)]; };
  const long long hydrogen = 2LL * emitted_[static_cast<std::size_t>(x)] + 1;
  // The parity's own order: graph index ascending, the hydrogen last.
  std::vector<long long> own;
  for (const auto& [y, b] : g_.adj[static_cast<std::size_t>(x)]) {
    (void)b;
    own.push_back(e(y));
  }
  if (a.h == 1) own.push_back(hydrogen);
  // The reader's neighbour order: the atom before, the bracket hydrogen,
  // ring-closure partners in digit order, then the branches.
  std::vector<long long> reader;
  const int p = parent_[static_cast<std::size_t>(x)];
  if (p >= 0) reader.push_back(e(p));
  if (a.h == 1) reader.push_back(hydrogen);
  for (int y : digit_sequence_[static_cast<std::size_t>(x)]) reader.push_back(e(y));
  for (const auto& [c, b] : children_[static_cast<std::size_t>(x)]) {
    (void)b;
    reader.push_back(e(c));
  }
  int sense = a.parity * (oddPermutation(own) ? -1 : 1);  // against ascending emission
  // The product of the two parities is the parity of the permutation taking the graph order to the
  // reader's order; a negative sense is written "@".
  sense *= oddPermutation(reader) ? -1 : 1;
  return sense < 0 ? "@" : "@@";
}

void Writer::append_atom(int x) {
  const GAtom& a = g_.atoms[static_cast<std::size_t>(x)];
  int bond_sum = 0;
  for (const auto& [y, b] : g_.adj[static_cast<std::size_t>(x)]) {
    (void)y;
    bond_sum += g_.bonds[static_cast<std::size_t>(b)].order;
  }
  const std::string stereo = chirality(x);
  // The hydrogens the reader would add to this atom without brackets.
  const int plain_h = default_hydrogens(a.element, bond_sum);
  // Brackets are needed for a charge, mass number, radical, chirality, an element outside the
  // unbracketed rows, or a hydrogen atom.
  bool bracket = a.charge != 0 || a.mass != 0 || a.radical != 0 || !stereo.empty() || plain_h < 0 ||
                 a.element == 1;
  if (a.aromatic) {
    // Lower-case letters outside brackets: c n o s; only carbon's hydrogen
    // follows from the Kekule structure.
    const bool plain =
        a.element == 6 || ((a.element == 7 || a.element == 8 || a.element == 16) && a.h == 0);
    if (!plain) bracket = true;
  } else if (!bracket && plain_h != a.h) {
    bracket = true;
  }
  if (!bracket) {
    out_ += symbol_of(a);
  } else {
    out_ += '[';
    if (a.mass != 0) out_ += std::to_string(a.mass);
    out_ += symbol_of(a);
    out_ += stereo;
    if (a.h == 1) out_ += 'H';
    if (a.h > 1) out_ += "H" + std::to_string(a.h);
    // The sign is followed by the magnitude only above one, so -2 is written "-2" and +1 is
    // written "+".
    if (a.charge != 0) {
      out_ += a.charge > 0 ? '+' : '-';
      if (std::abs(a.charge) > 1) out_ += std::to_string(std::abs(a.charge));
    }
    out_ += ']';
  }
}

std::string Writer::run() {
  search();
  // Ring-closure digits, in emission order: closings first, then openings
  // with the lowest free digit; digits closed at an atom are free again
  // after it.
  const std::size_t n = g_.atoms.size();
  digit_of_.assign(g_.bonds.size(), -1);
  digit_sequence_.assign(n, {});
  // Ring digits 1..99; entry 0 is never used.
  std::vector<char> in_use(100, 0);
  std::vector<int> freed;
  for (int x : order_) {
    freed.clear();
    // Closing partners go into digit_sequence_ before opening partners, matching the text order in
    // open_atom and the neighbour order chirality reads.
    for (const auto& [y, b] : closes_[static_cast<std::size_t>(x)]) {
      digit_sequence_[static_cast<std::size_t>(x)].push_back(y);
      freed.push_back(digit_of_[static_cast<std::size_t>(b)]);
    }
    for (const auto& [y, b] : opens_[static_cast<std::size_t>(x)]) {
      int d = 1;
      while (d < 100 && in_use[static_cast<std::size_t>(d)]) ++d;
      if (d >= 100) d = 99;  // more than 99 open rings at once cannot be written
      in_use[static_cast<std::size_t>(d)] = 1;
      digit_of_[static_cast<std::size_t>(b)] = d;
      digit_sequence_[static_cast<std::size_t>(x)].push_back(y);
    }
    for (int d : freed) in_use[static_cast<std::size_t>(d)] = 0;
  }
  // assign_marks needs emitted_ from search and must run before any bond_text call.
  assign_marks();
  // Digits above 9 take the "%" form, so 12 becomes "%12".
  auto digit_text = [](int d) { return d < 10 ? std::to_string(d) : "%" + std::to_string(d); };

  struct Frame {
    int x;
    std::size_t next;
    bool paren;
  };
  bool first_component = true;
  // About two characters per atom; room for twice that spares most regrowth.
  out_.reserve(4 * n + 16);
  std::vector<Frame> stack;
  stack.reserve(n);
  for (int start : order_) {
    // Each root of the spanning forest starts a component; components are joined by ".".
    if (parent_[static_cast<std::size_t>(start)] >= 0) continue;
    if (!first_component) out_ += '.';
    first_component = false;
    stack.clear();
    auto open_atom = [&](int x, bool paren) {
      append_atom(x);
      // Closing digits are written bare; each opening digit is preceded by its bond symbol,
      // written at the earlier atom.
      for (const auto& [y, b] : closes_[static_cast<std::size_t>(x)]) {
        (void)y;
        out_ += digit_text(digit_of_[static_cast<std::size_t>(b)]);
      }
      for (const auto& [y, b] : opens_[static_cast<std::size_t>(x)]) {
        out_ += bond_text(b, x, y);
        out_ += digit_text(digit_of_[static_cast<std::size_t>(b)]);
      }
      stack.push_back({x, 0, paren});
    };
    open_atom(start, false);
    while (!stack.empty()) {
      Frame& f = stack.back();
      const auto& list = children_[static_cast<std::size_t>(f.x)];
      if (f.next >= list.size()) {
        const bool paren = f.paren;
        stack.pop_back();
        if (paren) out_ += ')';
        continue;
      }
      const auto [c, b] = list[f.next++];
      // Every child but the last goes in parentheses and the last continues the chain, so each
      // frame records whether it owes a ")" when popped.
      const bool last = f.next == list.size();
      const int from = f.x;
      if (!last) out_ += '(';
      out_ += bond_text(b, from, c);
      open_atom(c, !last);
    }
  }
  return out_;
}

}  // namespace

std::string writeGraph(const Graph& g, const std::vector<int>& ranks, bool stereo) {
  return Writer(g, ranks, stereo).run();
}

}  // namespace Dravin::Implementation::smiles_out

namespace Dravin::Implementation {

std::string writeSmiles(const _CT* ct) {
  smiles_out::Graph g = smiles_out::graphOf(ct, false);
  smiles_out::perceiveAromaticity(g);
  std::vector<int> ranks(g.atoms.size());
  // Ranks equal to graph index write atoms in CT order, with no isotope folding and with
  // configurations.
  for (std::size_t i = 0; i < ranks.size(); ++i) ranks[i] = static_cast<int>(i);
  return smiles_out::writeGraph(g, ranks, true);
}

}  // namespace Dravin::Implementation
