// Ring perception: a fast finder over edge sets (breadth-first ring closures
// encoded as edge sets, smallest first, chosen greedily until the cyclomatic
// number is reached), a verification of its rings, and a path-based fallback
// that looks for the shortest ring through every pair of bonds at an atom.
#include "dravin/ct/rings.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/ring_search.h"
#include "dravin/misc/atom_array.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

namespace {

using ring_search::build_edge_list;
using ring_search::Components;
using ring_search::fast_rings;
using ring_search::pair_key;
using ring_search::RingSet;

// Every ring must be a simple cycle of the CT: no repeated member, and each
// member bonded to exactly two other members of the same ring.
bool rings_are_consistent(const _CT* ct, const RingSet& rings) {
  thread_local std::vector<int> mark;
  mark.assign(static_cast<std::size_t>(ct->nAtoms) + 1, 0);
  int stamp = 0;
  const int* first = rings.members.data();
  for (int size : rings.sizes) {
    const int* const last = first + size;
    const int* const ring = first;
    first = last;
    ++stamp;
    if (size < 3) return false;
    for (const int* p = ring; p != last; ++p) {
      const int m = *p;
      if (m < 1 || m > ct->nAtoms || mark[static_cast<std::size_t>(m)] == stamp) return false;
      mark[static_cast<std::size_t>(m)] = stamp;
    }
    for (const int* p = ring; p != last; ++p) {
      const int m = *p;
      const CTAtom& atom = atomOf(ct, m);
      int bonded = 0;
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int nb = atom.nbr[k];
        if (nb >= 1 && nb <= ct->nAtoms && mark[static_cast<std::size_t>(nb)] == stamp) ++bonded;
      }
      if (bonded != 2) return false;
    }
  }
  return true;
}

// Writes `rings` as the module's ringList (header count, sizes, members).
void publish_rings(const RingSet& rings) {
  const std::size_t count = rings.count();
  std::free(ringList);
  ringList = static_cast<int*>(Malloc(sizeof(int) * (1 + count + rings.members.size())));
  ringList[0] = static_cast<int>(count);
  std::copy(rings.sizes.begin(), rings.sizes.end(), ringList + 1);
  std::copy(rings.members.begin(), rings.members.end(), ringList + 1 + count);
  nRings = static_cast<int>(count);
}

void clear_ring_marks(_CT* ct) {
  for (int i = 0; i < ct->nAtoms; ++i) {
    CTAtom& atom = ct->atoms[i];
    atom.atomFlags &= ~kAtomRing;
    for (int k = 0; k < kMaxNeighbours; ++k) atom.bondFlags[k] &= ~kBondRing;
  }
}

void set_ring_marks(_CT* ct) {
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    const int* members = ringMembers(r);
    for (int i = 0; i < size; ++i) {
      const int a = members[i];
      const int b = members[(i + 1) % size];
      atomOf(ct, a).atomFlags |= kAtomRing;
      orBondFlags(a, b, kBondRing);
    }
  }
}

// ---------------------------------------------------------------------------
// Path-based fallback.

// Undirected graph with bonds that can be cut and restored.
class CutGraph {
 public:
  explicit CutGraph(int n) : adj_(static_cast<std::size_t>(n) + 1) {}

  /// Adds bond a-b once; a neighbour listed twice in a record gives no
  /// second, parallel bond (that would make two-membered "rings").
  void add(int a, int b) {
    for (const Slot& s : adj_[static_cast<std::size_t>(a)]) {
      if (s.atom == b) return;
    }
    adj_[static_cast<std::size_t>(a)].push_back({b, true});
    adj_[static_cast<std::size_t>(b)].push_back({a, true});
  }
  void set(int a, int b, bool alive) {
    for (Slot& s : adj_[static_cast<std::size_t>(a)]) {
      if (s.atom == b) s.alive = alive;
    }
    for (Slot& s : adj_[static_cast<std::size_t>(b)]) {
      if (s.atom == a) s.alive = alive;
    }
  }
  int size() const { return static_cast<int>(adj_.size()) - 1; }
  std::vector<int> neighbours(int a) const {
    std::vector<int> out;
    for (const Slot& s : adj_[static_cast<std::size_t>(a)]) out.push_back(s.atom);
    return out;
  }

  // Shortest path from `from` to `to` over bonds not cut (breadth-first);
  // empty when there is none. The path lists from..to.
  std::vector<int> shortest_path(int from, int to) {
    const std::size_t n = adj_.size();
    if (prev_.size() != n) prev_.assign(n, -1);
    std::vector<int> seen{from};
    prev_[static_cast<std::size_t>(from)] = 0;
    bool found = from == to;
    for (std::size_t head = 0; head < seen.size() && !found; ++head) {
      const int u = seen[head];
      for (const Slot& s : adj_[static_cast<std::size_t>(u)]) {
        if (!s.alive || prev_[static_cast<std::size_t>(s.atom)] >= 0) continue;
        prev_[static_cast<std::size_t>(s.atom)] = u;
        seen.push_back(s.atom);
        if (s.atom == to) {
          found = true;
          break;
        }
      }
    }
    std::vector<int> path;
    if (found) {
      for (int x = to; x != from; x = prev_[static_cast<std::size_t>(x)]) path.push_back(x);
      path.push_back(from);
      std::reverse(path.begin(), path.end());
    }
    for (int x : seen) prev_[static_cast<std::size_t>(x)] = -1;
    return path;
  }

 private:
  struct Slot {
    int atom;
    bool alive;
  };
  std::vector<std::vector<Slot>> adj_;
  std::vector<int> prev_;
};

struct FoundRing {
  std::vector<int> members;
  double mean_rank;
};

}  // namespace

// ---------------------------------------------------------------------------

void sssr(int prune) {
  std::uint32_t clock_mark = 0;
  elapsed(&clock_mark, 1);
  std::free(ringList);
  ringList = nullptr;
  nRings = 0;
  _CT* ct = currentCT;
  if (ct == nullptr || ct->nAtoms < 3) return;
  const int n = ct->nAtoms;

  // Bonds of the molecule and the number of independent rings, with the
  // connected parts counted as joined.
  std::vector<std::pair<int, int>> bonds;
  Components parts(n);
  int n_parts = n;
  for (int i = 1; i <= n; ++i) {
    const CTAtom& atom = atomOf(ct, i);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int nb = atom.nbr[k];
      if (nb > i && nb <= n) {
        bonds.emplace_back(i, nb);
        if (parts.unite(i, nb)) --n_parts;
      }
    }
  }
  const int expected = static_cast<int>(bonds.size()) - n + n_parts;

  // Breadth-first spanning trees; every bond outside them closes a ring, and
  // the tree path between its atoms (the shortest path once all closure bonds
  // are cut) runs over ring atoms only.
  AtomArray<int> tree_parent(n, -1);
  AtomArray<int> depth(n, 0);
  std::unordered_set<std::uint64_t> tree_bonds;
  for (int start = 1; start <= n; ++start) {
    if (tree_parent[start] >= 0) continue;
    tree_parent[start] = 0;
    std::vector<int> queue{start};
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int u = queue[head];
      const CTAtom& atom = atomOf(ct, u);
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int v = atom.nbr[k];
        if (v < 1 || v > n || tree_parent[v] >= 0) continue;
        tree_parent[v] = u;
        depth[v] = depth[u] + 1;
        tree_bonds.insert(pair_key(u, v));
        queue.push_back(v);
      }
    }
  }
  AtomArray<char> ring_atom(n, 0);
  for (const auto& [a0, b0] : bonds) {
    if (tree_bonds.count(pair_key(a0, b0)) != 0) continue;
    int a = a0, b = b0;
    ring_atom[a] = ring_atom[b] = 1;
    while (a != b) {
      if (depth[a] >= depth[b]) {
        a = tree_parent[a];
      } else {
        b = tree_parent[b];
      }
      ring_atom[a] = ring_atom[b] = 1;
    }
  }

  // The ring skeleton: ring atoms only, renumbered in CT order.
  std::vector<int> to_copy(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> to_ct{0};
  for (int i = 1; i <= n; ++i) {
    if (!ring_atom[i]) continue;
    to_copy[static_cast<std::size_t>(i)] = static_cast<int>(to_ct.size());
    to_ct.push_back(i);
  }
  const int m = static_cast<int>(to_ct.size()) - 1;
  CutGraph graph(m);
  for (const auto& [a, b] : bonds) {
    const int ca = to_copy[static_cast<std::size_t>(a)];
    const int cb = to_copy[static_cast<std::size_t>(b)];
    if (ca != 0 && cb != 0) graph.add(ca, cb);
  }

  // A stable per-atom ranking value to order rings of equal size: refined
  // connectivity (neighbour sums started from element and degree), ranked.
  std::vector<double> rank(static_cast<std::size_t>(m) + 1, 0.0);
  {
    std::vector<std::uint64_t> value(static_cast<std::size_t>(n) + 1), next(value.size());
    for (int i = 1; i <= n; ++i) {
      value[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(atomOf(ct, i).element) * 8 +
                                           static_cast<std::uint64_t>(neighbourCount(ct, i));
    }
    for (int round = 0; round < 4; ++round) {
      for (int i = 1; i <= n; ++i) {
        std::uint64_t sum = value[static_cast<std::size_t>(i)] * 16;
        const CTAtom& atom = atomOf(ct, i);
        for (int k = 0; k < kMaxNeighbours; ++k) {
          if (atom.nbr[k] >= 1 && atom.nbr[k] <= n)
            sum += value[static_cast<std::size_t>(atom.nbr[k])];
        }
        next[static_cast<std::size_t>(i)] = sum;
      }
      value.swap(next);
    }
    std::vector<std::uint64_t> sorted;
    for (int c = 1; c <= m; ++c)
      sorted.push_back(value[static_cast<std::size_t>(to_ct[static_cast<std::size_t>(c)])]);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int c = 1; c <= m; ++c) {
      const auto v = value[static_cast<std::size_t>(to_ct[static_cast<std::size_t>(c)])];
      rank[static_cast<std::size_t>(c)] = static_cast<double>(
          std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin() + 1);
    }
  }

  // Shortest ring through every pair of bonds at every atom.
  std::vector<FoundRing> found;
  // Two-bond paths (centre, ordered end pair) that a found ring runs along.
  // A pair whose path already lies on a found ring needs no search: the ring
  // found then is a shortest one through it. (Skipping every pair that merely
  // shares one bond with a found ring would lose rings: cubane would keep four
  // faces and norbornane would get its six-membered ring.)
  // Stored per centre atom as ordered end pairs; an atom has few of them.
  std::vector<std::vector<std::pair<int, int>>> ring_paths(static_cast<std::size_t>(m) + 1);
  auto on_found_ring = [&](int centre, int x, int y) {
    const auto& list = ring_paths[static_cast<std::size_t>(centre)];
    return std::find(list.begin(), list.end(), std::make_pair(std::min(x, y), std::max(x, y))) !=
           list.end();
  };
  for (int a = 1; a <= m; ++a) {
    std::vector<int> nbrs = graph.neighbours(a);
    if (nbrs.size() < 2) continue;
    std::sort(nbrs.begin(), nbrs.end());
    for (std::size_t i = 0; i < nbrs.size(); ++i) {
      for (std::size_t j = i + 1; j < nbrs.size(); ++j) {
        const int p = nbrs[i];
        const int q = nbrs[j];
        if (on_found_ring(a, p, q)) continue;
        std::vector<std::pair<int, int>> cut{{a, p}, {a, q}};
        graph.set(a, p, false);
        graph.set(a, q, false);
        std::vector<int> path = graph.shortest_path(q, p);
        // A path through the atom itself uses one of its side branches: cut
        // the bond by which the path first reaches the atom and search again.
        for (;;) {
          auto at = std::find(path.begin(), path.end(), a);
          if (path.empty() || at == path.end()) break;
          const int entry = *(at - 1);
          graph.set(entry, a, false);
          cut.emplace_back(entry, a);
          path = graph.shortest_path(q, p);
        }
        for (const auto& [x, y] : cut) graph.set(x, y, true);
        if (path.empty()) continue;
        FoundRing ring;
        ring.members.push_back(p);
        ring.members.push_back(a);
        for (std::size_t k = 0; k + 1 < path.size(); ++k) ring.members.push_back(path[k]);
        double sum = 0.0;
        for (int x : ring.members) sum += rank[static_cast<std::size_t>(x)];
        ring.mean_rank = sum / static_cast<double>(ring.members.size());
        const std::size_t size = ring.members.size();
        for (std::size_t k = 0; k < size; ++k) {
          const int x = ring.members[(k + size - 1) % size];
          const int y = ring.members[(k + 1) % size];
          ring_paths[static_cast<std::size_t>(ring.members[k])].emplace_back(std::min(x, y),
                                                                             std::max(x, y));
        }
        auto pos = std::find_if(found.begin(), found.end(), [&](const FoundRing& r) {
          return r.members.size() > ring.members.size() ||
                 (r.members.size() == ring.members.size() && r.mean_rank >= ring.mean_rank);
        });
        found.insert(pos, std::move(ring));
      }
    }
  }

  if (prune) {
    // From the largest ring down, drop rings whose every bond lies in some
    // other ring of the list, until the cyclomatic number is reached.
    std::unordered_map<std::uint64_t, int> bond_use;
    for (const FoundRing& r : found) {
      for (std::size_t k = 0; k < r.members.size(); ++k) {
        ++bond_use[pair_key(r.members[k], r.members[(k + 1) % r.members.size()])];
      }
    }
    for (std::size_t idx = found.size(); idx-- > 0;) {
      if (static_cast<int>(found.size()) <= expected) break;
      const FoundRing& r = found[idx];
      bool redundant = true;
      for (std::size_t k = 0; k < r.members.size() && redundant; ++k) {
        if (bond_use[pair_key(r.members[k], r.members[(k + 1) % r.members.size()])] < 2)
          redundant = false;
      }
      if (!redundant) continue;
      for (std::size_t k = 0; k < r.members.size(); ++k) {
        --bond_use[pair_key(r.members[k], r.members[(k + 1) % r.members.size()])];
      }
      found.erase(found.begin() + static_cast<std::ptrdiff_t>(idx));
    }
    if (static_cast<int>(found.size()) != expected && ringMessages) {
      message("\nWARNING sssr(): Bad ring number found: %d (SSSR: %d)\n",
              static_cast<int>(found.size()), expected);
    }
  }

  RingSet rings;
  for (const FoundRing& r : found) {
    rings.sizes.push_back(static_cast<int>(r.members.size()));
    for (int x : r.members) rings.members.push_back(to_ct[static_cast<std::size_t>(x)]);
  }
  publish_rings(rings);
  if (ringTiming) {
    message("INFORMATION sssr(): Elapsed time %d sec\n", elapsed(&clock_mark, 0) / 1000);
  }
}

void perceiveRings(int prune) {
  std::free(ringList);
  ringList = nullptr;
  nRings = 0;
  _CT* ct = currentCT;
  if (ct == nullptr) return;
  clear_ring_marks(ct);
  int n_bonds = 0;
  std::vector<int> edges = build_edge_list(ct, &n_bonds);
  if (n_bonds == 0) return;

  thread_local RingSet rings;
  const int result = fast_rings(ct->nAtoms, static_cast<int>(edges.size() / 3), edges, &rings);
  if (result < 1) {
    if (result < 0) sssr(prune);
  } else if (!rings_are_consistent(ct, rings)) {
    sssr(prune);
  } else {
    publish_rings(rings);
  }
  set_ring_marks(ct);
}

// ---------------------------------------------------------------------------
// Queries.

int ringSize(int r) {
  if (ringList == nullptr || r < 1 || r > nRings) return 0;
  return ringList[r];
}

const int* ringMembers(int r) {
  if (ringList == nullptr || r < 1 || r > nRings) return nullptr;
  const int* p = ringList + 1 + nRings;
  for (int i = 1; i < r; ++i) p += ringList[i];
  return p;
}

namespace {

// First ring (1-based) holding every atom of `atoms` (zeros ignored); 0 if none.
int first_ring_holding(std::initializer_list<int> atoms) {
  if (ringList == nullptr) return 0;
  const int* p = ringList + 1 + nRings;
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringList[r];
    bool all = true;
    for (int a : atoms) {
      if (a == 0) continue;
      if (std::find(p, p + size, a) == p + size) {
        all = false;
        break;
      }
    }
    if (all) return r;
    p += size;
  }
  return 0;
}

bool valid_atom(int n) {
  return currentCT != nullptr && n >= 1 && n <= currentCT->nAtoms;
}

}  // namespace

int smallestRingOf(int n) {
  if (!valid_atom(n) || !(atomOf(currentCT, n).atomFlags & kAtomRing)) return 0;
  return ringSize(first_ring_holding({n}));
}

int ringSizeOfPath(int a, int b, int c, int d) {
  if (!valid_atom(a) || !valid_atom(b) || !(atomOf(currentCT, a).atomFlags & kAtomRing)) return 0;
  if (!bondInRing(a, b)) return 0;
  if (c != 0 && !bondInRing(b, c)) return 0;
  if (c != 0 && d != 0 && !bondInRing(c, d)) return 0;
  return ringSize(first_ring_holding({a, b, c, c != 0 ? d : 0}));
}

int smallRingOfAngle(int a, int b, int c) {
  if (!valid_atom(a) || !valid_atom(c)) return 0;
  if (neighbourPlace(currentCT, a, c) >= 0) return 3;
  const CTAtom& atom = atomOf(currentCT, a);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int x = atom.nbr[k];
    if (x == 0 || x == b || x == c || !valid_atom(x)) continue;
    if (neighbourPlace(currentCT, x, c) >= 0) return 4;
  }
  return 0;
}

bool bondInRing(int a, int b) {
  if (!valid_atom(a) || !valid_atom(b)) return false;
  const int k = neighbourPlace(currentCT, a, b);
  return k >= 0 && (atomOf(currentCT, a).bondFlags[k] & kBondRing) != 0;
}

int firstRingWith(int a, int b, int c) {
  return first_ring_holding({a, b, c});
}

void listRings(std::FILE* out) {
  static const char kRule[] = "-------------------------------------";
  std::fprintf(out, "\n*** List of rings: ***");
  std::fprintf(out, "\n No. size   atoms ");
  std::fprintf(out, "\n%s", kRule);
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    const int* members = ringMembers(r);
    std::fprintf(out, "\n%3d %4d  ", r, size);
    for (int i = 0; i < size; ++i) std::fprintf(out, "%2d ", members[i]);
  }
  std::fprintf(out, "\n%s\n", kRule);
}

}  // namespace Dravin::Implementation
