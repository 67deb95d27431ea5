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

struct Candidate {
  std::vector<int> members;  // ring order
  std::vector<int> edges;    // sorted edge indexes: the ring's edge set
  std::uint64_t hash = 0;
};

// Candidate list in ascending size; rings of equal size keep arrival order.
// Duplicates (same size, same edge set) are rejected through a hash index, so
// insertion costs time proportional to the ring size only. When the list is
// full, a new ring displaces the last (largest, latest) entry if it is smaller,
// otherwise it is dropped.
class CandidateList {
 public:
  explicit CandidateList(std::size_t capacity) : capacity_(capacity) {}

  void insert(Candidate&& c) {
    const std::size_t size = c.members.size();
    auto range = index_.equal_range(c.hash);
    for (auto it = range.first; it != range.second; ++it) {
      const Candidate& other = pool_[it->second];
      if (other.members.size() == size && other.edges == c.edges) return;
    }
    if (count_ >= capacity_) {
      if (buckets_.empty()) return;
      auto last = std::prev(buckets_.end());
      if (last->first <= size) return;
      remove_index(last->second.back());
      last->second.pop_back();
      if (last->second.empty()) buckets_.erase(last);
      --count_;
    }
    const std::size_t id = pool_.size();
    index_.emplace(c.hash, id);
    pool_.push_back(std::move(c));
    buckets_[size].push_back(id);
    ++count_;
  }

  /// Candidate ids in list order.
  std::vector<std::size_t> ordered() const {
    std::vector<std::size_t> out;
    out.reserve(count_);
    for (const auto& [size, ids] : buckets_) out.insert(out.end(), ids.begin(), ids.end());
    return out;
  }

  const Candidate& operator[](std::size_t id) const { return pool_[id]; }

 private:
  void remove_index(std::size_t id) {
    auto range = index_.equal_range(pool_[id].hash);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == id) {
        index_.erase(it);
        break;
      }
    }
  }

  std::size_t capacity_;
  std::size_t count_ = 0;
  std::vector<Candidate> pool_;
  std::map<std::size_t, std::vector<std::size_t>> buckets_;
  std::unordered_multimap<std::uint64_t, std::size_t> index_;
};

// Ring edge sets as bit vectors over the edge list (64 edges per word), kept
// in echelon form: each row's lowest set bit is its pivot and no two rows share
// a pivot. Reducing a ring by the rows tells whether it is the sum (modulo 2)
// of rings already taken.
class EdgeSpace {
 public:
  explicit EdgeSpace(int n_edges)
      : words_((static_cast<std::size_t>(n_edges) + 63) / 64),
        row_of_pivot_(static_cast<std::size_t>(n_edges), -1) {}

  /// Adds the ring to the space; false (and nothing added) when it is
  /// already a sum of added rings.
  bool add_if_independent(const std::vector<int>& edges) {
    std::vector<std::uint64_t> v(words_, 0);
    for (int x : edges) v[static_cast<std::size_t>(x) / 64] ^= std::uint64_t{1} << (x % 64);
    for (std::size_t w = 0; w < words_; ++w) {
      while (v[w] != 0) {
        const int pivot = static_cast<int>(w * 64) + std::countr_zero(v[w]);
        const int row = row_of_pivot_[static_cast<std::size_t>(pivot)];
        if (row < 0) {
          row_of_pivot_[static_cast<std::size_t>(pivot)] = static_cast<int>(rows_.size());
          rows_.push_back(std::move(v));
          return true;
        }
        // The row has no bits below its pivot, so words before w stay zero.
        const std::vector<std::uint64_t>& r = rows_[static_cast<std::size_t>(row)];
        for (std::size_t k = w; k < words_; ++k) v[k] ^= r[k];
      }
    }
    return false;
  }

 private:
  std::size_t words_;
  std::vector<int> row_of_pivot_;
  std::vector<std::vector<std::uint64_t>> rows_;
};

struct AdjEntry {
  int atom;
  int edge;
};

// Outcome of one pass over the breadth-first trees with a limit on the ring
// size that is traced.
struct PassResult {
  int status;                           // number of rings, or -3
  bool skipped_larger;                  // some closure exceeded the limit
  std::vector<std::vector<int>> rings;  // taken rings in ring order
};

// Biconnected components (blocks) of the graph in `adj`: the block number of
// every edge it holds, -1 for the others. Every ring lies inside one block;
// blocks meet only at cut atoms. Depth-first search without recursion, so a
// chain of thousands of atoms needs no deep call stack.
std::vector<int> edge_blocks(int n, int e, const std::vector<std::vector<AdjEntry>>& adj) {
  std::vector<int> block(static_cast<std::size_t>(e), -1);
  AtomArray<int> discovered(n, 0);
  AtomArray<int> low(n, 0);
  struct Frame {
    int atom;
    int parent_edge;
    std::size_t next;
  };
  std::vector<Frame> stack;
  std::vector<int> edge_stack;
  int clock = 0;
  int blocks = 0;
  for (int start = 1; start <= n; ++start) {
    if (discovered[start] != 0 || adj[static_cast<std::size_t>(start)].empty()) continue;
    discovered[start] = low[start] = ++clock;
    stack.push_back({start, -1, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const int u = top.atom;
      const auto& list = adj[static_cast<std::size_t>(u)];
      if (top.next < list.size()) {
        const AdjEntry entry = list[top.next++];
        if (entry.edge == top.parent_edge) continue;
        const int v = entry.atom;
        if (discovered[v] == 0) {
          edge_stack.push_back(entry.edge);
          discovered[v] = low[v] = ++clock;
          stack.push_back({v, entry.edge, 0});
        } else if (discovered[v] < discovered[u]) {
          // An edge back to an atom on the current path.
          edge_stack.push_back(entry.edge);
          low[u] = std::min(low[u], discovered[v]);
        }
        continue;
      }
      const int parent_edge = top.parent_edge;
      stack.pop_back();
      if (stack.empty()) break;
      const int p = stack.back().atom;
      low[p] = std::min(low[p], low[u]);
      if (low[u] >= discovered[p]) {
        // p cuts u's subtree off: the edges down to u's tree edge form a block.
        for (;;) {
          const int x = edge_stack.back();
          edge_stack.pop_back();
          block[static_cast<std::size_t>(x)] = blocks;
          if (x == parent_edge) break;
        }
        ++blocks;
      }
    }
  }
  return block;
}

PassResult fast_pass(int n, int e, const std::vector<std::vector<AdjEntry>>& adj,
                     const std::vector<int>& block_of_edge, const AtomArray<int>& degree, int mu,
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
  std::vector<int> up_u, up_v;

  // A breadth-first search enters each block through one atom: the root for
  // the root's own blocks, otherwise the cut atom nearest the root. What it
  // finds in that block and beyond it depends on that entry only, so once a
  // search has gone through a block from an entry atom, a later one that
  // enters there would find only rings already listed, in an order that no
  // longer matters. Those parts are skipped: a search then costs about the
  // ring system around its root, not the whole molecule. (The candidates are
  // never displaced by the capacity: a graph without atoms of degree one has
  // at most 2 (mu - 1) roots, each closing at most mu rings.)
  std::unordered_set<std::uint64_t> entered;
  struct BlockChoice {
    int block;
    bool go;
  };
  std::vector<BlockChoice> choices;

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
      const int arrival_block =
          parent_edge[u] < 0 ? -1 : block_of_edge[static_cast<std::size_t>(parent_edge[u])];
      choices.clear();
      for (const AdjEntry& entry : adj[static_cast<std::size_t>(u)]) {
        const int block = block_of_edge[static_cast<std::size_t>(entry.edge)];
        if (block != arrival_block) {
          auto known = std::find_if(choices.begin(), choices.end(),
                                    [block](const BlockChoice& c) { return c.block == block; });
          if (known == choices.end()) {
            const std::uint64_t key =
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(u)) << 32) |
                static_cast<std::uint32_t>(block);
            const bool go = entered.insert(key).second;
            choices.push_back({block, go});
            known = std::prev(choices.end());
          }
          if (!known->go) continue;
        }
        const int v = entry.atom;
        const int pv = position[v];
        if (pv < 0) {
          position[v] = tail;
          queue[static_cast<std::size_t>(tail++)] = v;
          parent[v] = u;
          parent_edge[v] = entry.edge;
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
        Candidate c;
        c.members.reserve(ring_size);
        c.members.push_back(a);  // the common ancestor
        for (auto it = up_u.rbegin(); it != up_u.rend(); ++it) c.members.push_back(*it);
        for (int x : up_v) c.members.push_back(x);
        c.edges.reserve(ring_size);
        c.edges.push_back(entry.edge);
        for (int x : up_u) c.edges.push_back(parent_edge[x]);
        for (int x : up_v) c.edges.push_back(parent_edge[x]);
        std::sort(c.edges.begin(), c.edges.end());
        std::uint64_t h = c.edges.size();
        for (int x : c.edges) h = mix_hash(h, static_cast<std::uint64_t>(x));
        c.hash = h;
        candidates.insert(std::move(c));
      }
    }
    for (int i = 0; i < tail; ++i) position[queue[static_cast<std::size_t>(i)]] = -1;
  }

  // Selection in candidate order.
  std::vector<int> cover(static_cast<std::size_t>(e), 0);
  std::vector<std::vector<int>> taken_on_edge(static_cast<std::size_t>(e));
  std::vector<int> taken_sizes;
  std::vector<int> shared;
  std::vector<int> touched;
  EdgeSpace space(e);
  for (std::size_t id : candidates.ordered()) {
    if (static_cast<int>(result.rings.size()) >= mu) break;
    const Candidate& c = candidates[id];
    bool accept = false;
    for (int x : c.edges) {
      if (cover[static_cast<std::size_t>(x)] == 0) {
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
      for (int x : c.edges) {
        for (int t : taken_on_edge[static_cast<std::size_t>(x)]) {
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
    if (!accept || !space.add_if_independent(c.edges)) continue;
    const int t = static_cast<int>(taken_sizes.size());
    taken_sizes.push_back(static_cast<int>(c.edges.size()));
    for (int x : c.edges) {
      ++cover[static_cast<std::size_t>(x)];
      taken_on_edge[static_cast<std::size_t>(x)].push_back(t);
    }
    result.rings.push_back(c.members);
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
  std::vector<std::vector<int>> incident(static_cast<std::size_t>(n) + 1);
  for (int x = 0; x < e; ++x) {
    const int a = edges[static_cast<std::size_t>(3 * x)];
    const int b = edges[static_cast<std::size_t>(3 * x + 1)];
    ++degree[a];
    ++degree[b];
    incident[static_cast<std::size_t>(a)].push_back(x);
    incident[static_cast<std::size_t>(b)].push_back(x);
  }
  std::vector<int> leaves;
  for (int i = 1; i <= n; ++i) {
    if (degree[i] == 1) leaves.push_back(i);
  }
  while (!leaves.empty()) {
    const int leaf = leaves.back();
    leaves.pop_back();
    if (degree[leaf] != 1) continue;
    for (int x : incident[static_cast<std::size_t>(leaf)]) {
      if (!alive[static_cast<std::size_t>(x)]) continue;
      alive[static_cast<std::size_t>(x)] = 0;
      const int a = edges[static_cast<std::size_t>(3 * x)];
      const int b = edges[static_cast<std::size_t>(3 * x + 1)];
      const int other = a == leaf ? b : a;
      --degree[leaf];
      if (--degree[other] == 1) leaves.push_back(other);
    }
  }

  std::vector<std::vector<AdjEntry>> adj(static_cast<std::size_t>(n) + 1);
  for (int x = 0; x < e; ++x) {
    if (!alive[static_cast<std::size_t>(x)]) continue;
    const int a = edges[static_cast<std::size_t>(3 * x)];
    const int b = edges[static_cast<std::size_t>(3 * x + 1)];
    adj[static_cast<std::size_t>(a)].push_back({b, x});
    adj[static_cast<std::size_t>(b)].push_back({a, x});
  }

  if (mu == 1) {
    int start = 0;
    for (int i = 1; i <= n && start == 0; ++i) {
      if (!adj[static_cast<std::size_t>(i)].empty()) start = i;
    }
    if (start == 0) return -3;
    std::vector<int> ring{start};
    int prev = start;
    int cur = adj[static_cast<std::size_t>(start)][0].atom;
    while (cur != start) {
      if (static_cast<int>(ring.size()) > n) return -3;
      ring.push_back(cur);
      const auto& list = adj[static_cast<std::size_t>(cur)];
      if (list.size() != 2) return -3;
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
  const std::vector<int> block_of_edge = edge_blocks(n, e, adj);
  std::size_t limit = 16;
  for (;;) {
    PassResult pass = fast_pass(n, e, adj, block_of_edge, degree, mu, limit);
    if (pass.status > 0 || !pass.skipped_larger) {
      *rings = std::move(pass.rings);
      return pass.status;
    }
    limit *= 2;
  }
}

}  // namespace Dravin::Implementation::ring_search
