// The fast ring finder: breadth-first ring closures encoded as edge sets over
// the CT's edge list, smallest first, chosen greedily while they stay
// independent until the cyclomatic number is reached.
#include "dravin/ct/ring_search.h"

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
#include "dravin/ct/rings.h"
#include "dravin/misc/atom_array.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation::ring_search {
namespace {

std::uint64_t mix_hash(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// ---------------------------------------------------------------------------
// Fast finder.

// Candidate list in ascending size; rings of equal size keep arrival order.
// Duplicates (same size, same edge set) are rejected through a hash index, so
// insertion costs time proportional to the ring size only. When the list is
// full, a new ring displaces the last (largest, latest) entry if it is smaller,
// otherwise it is dropped. Members and edge sets lie in one shared array, so
// a ring costs no allocation of its own.
class CandidateList {
 public:
  explicit CandidateList(std::size_t capacity) : capacity_(capacity) {}

  /// Adds the ring with `members` (ring order) and sorted `edges` (as many as
  /// members), whose edge-set hash is `hash`.
  void insert(const std::vector<int>& members, const std::vector<int>& edges, std::uint64_t hash) {
    const std::size_t size = members.size();
    if (find(edges, hash) != kNone) return;
    if (count_ >= capacity_) {
      if (count_ == 0) return;
      // The last entry of the list: largest size, latest arrival.
      const Entry& last = entries_[heap_.front()];
      if (last.size <= size) return;
      remove_index(heap_.front());
      std::pop_heap(heap_.begin(), heap_.end(), later_);
      heap_.pop_back();
      --count_;
    }
    const std::size_t id = entries_.size();
    entries_.push_back({size, ints_.size(), hash});
    ints_.insert(ints_.end(), members.begin(), members.end());
    ints_.insert(ints_.end(), edges.begin(), edges.end());
    add_index(id);
    heap_.push_back(id);
    std::push_heap(heap_.begin(), heap_.end(), later_);
    ++count_;
  }

  /// Candidate ids in list order.
  std::vector<std::size_t> ordered() const {
    std::vector<std::size_t> out(heap_);
    std::sort(out.begin(), out.end(), later_);
    return out;
  }

  std::size_t size_of(std::size_t id) const { return entries_[id].size; }
  const int* members(std::size_t id) const { return ints_.data() + entries_[id].at; }
  const int* edges(std::size_t id) const { return members(id) + entries_[id].size; }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::size_t kFree = ~std::size_t{0};
  static constexpr std::size_t kGone = kFree - 1;

  struct Entry {
    std::size_t size;
    std::size_t at;  ///< members at ints_[at..], then the sorted edges
    std::uint64_t hash;
  };

  // Order of the list: by size, then by arrival; the heap keeps the last on top.
  struct Later {
    const std::vector<Entry>* entries;
    bool operator()(std::size_t a, std::size_t b) const {
      const std::size_t sa = (*entries)[a].size;
      const std::size_t sb = (*entries)[b].size;
      return sa != sb ? sa < sb : a < b;
    }
  };

  std::size_t find(const std::vector<int>& edges, std::uint64_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
      const std::size_t id = slots_[s];
      if (id == kFree) return kNone;
      if (id == kGone) continue;
      const Entry& e = entries_[id];
      if (e.hash == hash && e.size == edges.size() &&
          std::equal(edges.begin(), edges.end(), this->edges(id))) {
        return id;
      }
    }
  }

  void add_index(std::size_t id) {
    if (2 * (used_ + 1) > slots_.size()) rehash();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = entries_[id].hash & mask;
    while (slots_[s] != kFree && slots_[s] != kGone) s = (s + 1) & mask;
    if (slots_[s] == kFree) ++used_;
    slots_[s] = id;
  }

  void remove_index(std::size_t id) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = entries_[id].hash & mask;; s = (s + 1) & mask) {
      if (slots_[s] == id) {
        slots_[s] = kGone;
        return;
      }
    }
  }

  void rehash() {
    std::size_t capacity = 16;
    while (capacity < 4 * (count_ + 1)) capacity *= 2;
    slots_.assign(capacity, kFree);
    used_ = 0;
    const std::size_t mask = capacity - 1;
    for (std::size_t id : heap_) {
      std::size_t s = entries_[id].hash & mask;
      while (slots_[s] != kFree) s = (s + 1) & mask;
      slots_[s] = id;
      ++used_;
    }
  }

  std::size_t capacity_;
  std::size_t count_ = 0;
  std::vector<Entry> entries_;      ///< every ring ever added, by arrival
  std::vector<int> ints_;           ///< members and edges of the entries
  std::vector<std::size_t> heap_;   ///< the entries in the list
  std::vector<std::size_t> slots_;  ///< open-addressing index of the list by hash
  std::size_t used_ = 0;            ///< slots not free (entries and removed marks)
  Later later_{&entries_};
};

// Ring edge sets as bit vectors over the edge list (64 edges per word), kept
// in echelon form: each row's lowest set bit is its pivot and no two rows share
// a pivot. Reducing a ring by the rows tells whether it is the sum (modulo 2)
// of rings already taken.
class EdgeSpace {
 public:
  explicit EdgeSpace(int n_edges)
      : words_((static_cast<std::size_t>(n_edges) + 63) / 64),
        row_of_pivot_(static_cast<std::size_t>(n_edges), -1),
        v_(words_) {}

  /// Adds the ring to the space; false (and nothing added) when it is
  /// already a sum of added rings.
  bool add_if_independent(const int* edges, std::size_t count) {
    std::fill(v_.begin(), v_.end(), 0);
    for (std::size_t i = 0; i < count; ++i) {
      const int x = edges[i];
      v_[static_cast<std::size_t>(x) / 64] ^= std::uint64_t{1} << (x % 64);
    }
    for (std::size_t w = 0; w < words_; ++w) {
      while (v_[w] != 0) {
        const int pivot = static_cast<int>(w * 64) + std::countr_zero(v_[w]);
        const int row = row_of_pivot_[static_cast<std::size_t>(pivot)];
        if (row < 0) {
          row_of_pivot_[static_cast<std::size_t>(pivot)] = static_cast<int>(rows_.size() / words_);
          rows_.insert(rows_.end(), v_.begin(), v_.end());
          return true;
        }
        // The row has no bits below its pivot, so words before w stay zero.
        const std::uint64_t* r = rows_.data() + static_cast<std::size_t>(row) * words_;
        for (std::size_t k = w; k < words_; ++k) v_[k] ^= r[k];
      }
    }
    return false;
  }

 private:
  std::size_t words_;
  std::vector<int> row_of_pivot_;
  std::vector<std::uint64_t> rows_;  ///< the rows, words_ words each
  std::vector<std::uint64_t> v_;     ///< the ring being reduced
};

struct AdjEntry {
  int atom;
  int edge;
};

// Neighbour lists of the atoms 1..n laid out flat, each list in edge order.
struct Adjacency {
  std::vector<int> first;  ///< per atom: start of its list; entry n + 1 ends the last
  std::vector<AdjEntry> entries;
  const AdjEntry* begin(int a) const { return entries.data() + first[static_cast<std::size_t>(a)]; }
  const AdjEntry* end(int a) const {
    return entries.data() + first[static_cast<std::size_t>(a) + 1];
  }
  int degree(int a) const {
    return first[static_cast<std::size_t>(a) + 1] - first[static_cast<std::size_t>(a)];
  }
};

// Outcome of one pass over the breadth-first trees with a limit on the ring
// size that is traced.
struct PassResult {
  int status;                           // number of rings, or -3
  bool skipped_larger;                  // some closure exceeded the limit
  std::vector<std::vector<int>> rings;  // taken rings in ring order
};

PassResult fast_pass(int n, int e, const Adjacency& adj, const AtomArray<int>& degree, int mu,
                     std::size_t size_limit) {
  PassResult result{0, false, {}};
  const std::size_t capacity = static_cast<std::size_t>(10) * static_cast<std::size_t>(mu) *
                               static_cast<std::size_t>(mu - 1);
  CandidateList candidates(capacity);

  // Breadth-first work arrays, reused for every root.
  std::vector<int> queue(static_cast<std::size_t>(n));
  AtomArray<int> position(n, -1);
  AtomArray<int> parent(n, 0);
  AtomArray<int> parent_edge(n, -1);
  AtomArray<int> depth(n, 0);
  std::vector<int> up_u, up_v, members, ring_edges;

  for (int root = 1; root <= n; ++root) {
    if (degree[root] <= 2) continue;
    int tail = 0;
    queue[static_cast<std::size_t>(tail++)] = root;
    position[root] = 0;
    parent[root] = 0;
    parent_edge[root] = -1;
    depth[root] = 0;
    for (int head = 0; head < tail; ++head) {
      const int u = queue[static_cast<std::size_t>(head)];
      for (const AdjEntry* entry = adj.begin(u); entry != adj.end(u); ++entry) {
        const int v = entry->atom;
        const int pv = position[v];
        if (pv < 0) {
          position[v] = tail;
          queue[static_cast<std::size_t>(tail++)] = v;
          parent[v] = u;
          parent_edge[v] = entry->edge;
          depth[v] = depth[u] + 1;
          continue;
        }
        if (pv <= head) continue;  // processed atoms saw this edge already
        // Ring closure u-v: both tree paths back to the common ancestor.
        // Equal depths give an odd ring, a later atom one level deeper an
        // even one; either way the ring is the two paths plus the edge.
        up_u.clear();
        up_v.clear();
        int a = u, b = v;
        bool too_large = false;
        std::size_t ring_size = 1;
        while (a != b) {
          if (depth[a] >= depth[b]) {
            up_u.push_back(a);
            a = parent[a];
          } else {
            up_v.push_back(b);
            b = parent[b];
          }
          if (++ring_size > size_limit) {
            too_large = true;
            break;
          }
        }
        if (too_large) {
          result.skipped_larger = true;
          continue;
        }
        members.clear();
        members.push_back(a);  // the common ancestor
        for (auto it = up_u.rbegin(); it != up_u.rend(); ++it) members.push_back(*it);
        for (int x : up_v) members.push_back(x);
        ring_edges.clear();
        ring_edges.push_back(entry->edge);
        for (int x : up_u) ring_edges.push_back(parent_edge[x]);
        for (int x : up_v) ring_edges.push_back(parent_edge[x]);
        std::sort(ring_edges.begin(), ring_edges.end());
        std::uint64_t h = ring_edges.size();
        for (int x : ring_edges) h = mix_hash(h, static_cast<std::uint64_t>(x));
        candidates.insert(members, ring_edges, h);
      }
    }
    for (int i = 0; i < tail; ++i) position[queue[static_cast<std::size_t>(i)]] = -1;
  }

  // Selection in candidate order. The rings taken on each edge are kept as
  // linked lists: next_taken links the (ring, edge) entries of one edge.
  std::vector<int> cover(static_cast<std::size_t>(e), 0);
  std::vector<int> first_taken(static_cast<std::size_t>(e), -1);
  std::vector<int> taken_ring, next_taken;
  std::vector<int> taken_sizes;
  std::vector<int> shared;
  std::vector<int> touched;
  EdgeSpace space(e);
  for (std::size_t id : candidates.ordered()) {
    if (static_cast<int>(result.rings.size()) >= mu) break;
    const std::size_t size = candidates.size_of(id);
    const int* edges = candidates.edges(id);
    bool accept = false;
    for (std::size_t i = 0; i < size; ++i) {
      if (cover[static_cast<std::size_t>(edges[i])] == 0) {
        accept = true;
        break;
      }
    }
    if (!accept) {
      // Every edge is covered: accept only when, for every taken ring, the
      // edges shared with it are fewer than that ring's edges the candidate
      // lacks. Rings sharing no edge satisfy this trivially.
      shared.resize(taken_sizes.size(), 0);
      touched.clear();
      for (std::size_t i = 0; i < size; ++i) {
        for (int k = first_taken[static_cast<std::size_t>(edges[i])]; k >= 0;
             k = next_taken[static_cast<std::size_t>(k)]) {
          const int t = taken_ring[static_cast<std::size_t>(k)];
          if (shared[static_cast<std::size_t>(t)]++ == 0) touched.push_back(t);
        }
      }
      accept = true;
      for (int t : touched) {
        const int s = shared[static_cast<std::size_t>(t)];
        if (s >= taken_sizes[static_cast<std::size_t>(t)] - s) accept = false;
        shared[static_cast<std::size_t>(t)] = 0;
      }
    }
    // The covered-edge test alone can take a ring that is the sum of taken
    // ones (the fourth triangle of a tetrahedrane unit, while a ring elsewhere
    // is left out); such a ring is never taken.
    if (!accept || !space.add_if_independent(edges, size)) continue;
    const int t = static_cast<int>(taken_sizes.size());
    taken_sizes.push_back(static_cast<int>(size));
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t x = static_cast<std::size_t>(edges[i]);
      ++cover[x];
      taken_ring.push_back(t);
      next_taken.push_back(first_taken[x]);
      first_taken[x] = static_cast<int>(taken_ring.size()) - 1;
    }
    const int* ring = candidates.members(id);
    result.rings.emplace_back(ring, ring + size);
  }
  result.status = static_cast<int>(result.rings.size()) == mu ? mu : -3;
  return result;
}

}  // namespace

// Edge list of the current CT: (lower, higher, order) per bond in atom order,
// then the fragment-joining entries. A joining entry is added only where it
// links two parts that are not yet connected, so it never closes a ring even
// when the CT's fragment bounds do not match its connected components; a
// final pass joins any parts the fragment bounds missed.
std::vector<int> build_edge_list(const _CT* ct, int* n_bonds) {
  std::vector<int> edges;
  const int n = ct->nAtoms;
  Components comp(n);
  for (int i = 1; i <= n; ++i) {
    const CTAtom& atom = atomOf(ct, i);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] > i && atom.nbr[k] <= n) {
        edges.push_back(i);
        edges.push_back(atom.nbr[k]);
        edges.push_back(atom.bondOrder[k]);
        comp.unite(i, atom.nbr[k]);
      }
    }
  }
  *n_bonds = static_cast<int>(edges.size() / 3);
  auto join = [&](int a, int b) {
    if (a < 1 || b < 1 || a > n || b > n) return;
    if (!comp.unite(a, b)) return;
    edges.push_back(a);
    edges.push_back(b);
    edges.push_back(1);
  };
  if (ct->fragmentFirst != nullptr && ct->fragmentLast != nullptr) {
    for (int f = 0; f + 1 < ct->nFragments; ++f)
      join(ct->fragmentLast[f], ct->fragmentFirst[f + 1]);
  }
  for (int i = 2; i <= n; ++i) join(i - 1, i);
  return edges;
}

// The fast finder over `n` atoms and `e` edges (triples in `edges`). Returns
// the number of rings written to `rings`, 0 for an acyclic graph, -1 for more
// atoms than edges + 1 and -3 when the candidates do not give enough rings.
int fast_rings(int n, int e, const std::vector<int>& edges, std::vector<std::vector<int>>* rings) {
  rings->clear();
  const int mu = e - n + 1;
  if (mu < 0) return -1;
  if (mu == 0) return 0;

  // Drop edges at atoms of degree 1 until none is left: trees and chains
  // vanish, ring systems and the paths between them stay.
  AtomArray<int> degree(n, 0);
  std::vector<char> alive(static_cast<std::size_t>(e), 1);
  for (int x = 0; x < e; ++x) {
    ++degree[edges[static_cast<std::size_t>(3 * x)]];
    ++degree[edges[static_cast<std::size_t>(3 * x + 1)]];
  }
  // The edges at each atom in edge order, laid out flat.
  std::vector<int> incident_first(static_cast<std::size_t>(n) + 2, 0);
  for (int i = 1; i <= n; ++i) {
    incident_first[static_cast<std::size_t>(i) + 1] =
        incident_first[static_cast<std::size_t>(i)] + degree[i];
  }
  std::vector<int> incident(static_cast<std::size_t>(2 * e));
  {
    std::vector<int> fill(incident_first.begin(), incident_first.end() - 1);
    for (int x = 0; x < e; ++x) {
      for (int end : {0, 1}) {
        const int a = edges[static_cast<std::size_t>(3 * x + end)];
        incident[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = x;
      }
    }
  }
  std::vector<int> leaves;
  for (int i = 1; i <= n; ++i) {
    if (degree[i] == 1) leaves.push_back(i);
  }
  while (!leaves.empty()) {
    const int leaf = leaves.back();
    leaves.pop_back();
    if (degree[leaf] != 1) continue;
    for (int k = incident_first[static_cast<std::size_t>(leaf)];
         k < incident_first[static_cast<std::size_t>(leaf) + 1]; ++k) {
      const int x = incident[static_cast<std::size_t>(k)];
      if (!alive[static_cast<std::size_t>(x)]) continue;
      alive[static_cast<std::size_t>(x)] = 0;
      const int a = edges[static_cast<std::size_t>(3 * x)];
      const int b = edges[static_cast<std::size_t>(3 * x + 1)];
      const int other = a == leaf ? b : a;
      --degree[leaf];
      if (--degree[other] == 1) leaves.push_back(other);
    }
  }

  // The pruned graph's neighbour lists (degree now counts only live edges).
  Adjacency adj;
  adj.first.assign(static_cast<std::size_t>(n) + 2, 0);
  for (int i = 1; i <= n; ++i) {
    adj.first[static_cast<std::size_t>(i) + 1] = adj.first[static_cast<std::size_t>(i)] + degree[i];
  }
  adj.entries.resize(static_cast<std::size_t>(adj.first[static_cast<std::size_t>(n) + 1]));
  {
    std::vector<int> fill(adj.first.begin(), adj.first.end() - 1);
    for (int x = 0; x < e; ++x) {
      if (!alive[static_cast<std::size_t>(x)]) continue;
      const int a = edges[static_cast<std::size_t>(3 * x)];
      const int b = edges[static_cast<std::size_t>(3 * x + 1)];
      adj.entries[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = {b, x};
      adj.entries[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = {a, x};
    }
  }

  if (mu == 1) {
    int start = 0;
    for (int i = 1; i <= n && start == 0; ++i) {
      if (adj.degree(i) > 0) start = i;
    }
    if (start == 0) return -3;
    std::vector<int> ring{start};
    int prev = start;
    int cur = adj.begin(start)->atom;
    while (cur != start) {
      if (static_cast<int>(ring.size()) > n) return -3;
      ring.push_back(cur);
      if (adj.degree(cur) != 2) return -3;
      const AdjEntry* list = adj.begin(cur);
      const int next = list[0].atom != prev ? list[0].atom : list[1].atom;
      prev = cur;
      cur = next;
    }
    rings->push_back(std::move(ring));
    return 1;
  }

  // Most ring systems need only small rings. Closures longer than the limit
  // are not traced; the limit doubles only when the traced candidates do not
  // yield enough rings. Because candidates are taken in ascending size, the
  // rings chosen under a sufficient limit are those chosen without one.
  std::size_t limit = 16;
  for (;;) {
    PassResult pass = fast_pass(n, e, adj, degree, mu, limit);
    if (pass.status > 0 || !pass.skipped_larger) {
      *rings = std::move(pass.rings);
      return pass.status;
    }
    limit *= 2;
  }
}

}  // namespace Dravin::Implementation::ring_search
