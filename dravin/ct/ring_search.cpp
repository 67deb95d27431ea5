// The fast ring finder: breadth-first ring closures encoded as edge sets over
// the CT's edge list, smallest first, chosen greedily while they stay
// independent until the cyclomatic number is reached.
#include "dravin/ct/ring_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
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
// Fast finder. Every working array lives in one workspace per thread that
// keeps its storage from molecule to molecule: ring perception runs several
// times per molecule, and on drug-sized molecules allocation would cost more
// than the search itself.

// A candidate ring in the pool: `size` members in ring order from `offset`,
// then its `size` edge indexes in ascending order (the ring's edge set).
struct Candidate {
  int offset;
  int size;
  std::uint64_t hash;
  bool evicted;
};

struct Workspace {
  // Graph after the leaves are pruned, as compressed rows: the edges at atom
  // a are adj_*[adj_start[a] .. adj_start[a + 1]), in ascending edge index.
  std::vector<int> degree, incident_start, incident, leaves, adj_start, adj_atom, adj_edge;
  std::vector<char> alive;
  // Breadth-first work arrays.
  std::vector<int> queue, position, parent, parent_edge, depth, up_u, up_v;
  // Candidates: pool of members and edges, their records, the ids of each
  // size in arrival order, and an open-addressing index by edge-set hash.
  std::vector<int> pool;
  std::vector<Candidate> candidates;
  std::vector<std::vector<int>> by_size;
  std::vector<int> index;
  // Selection: edge cover, the taken rings on each edge as linked lists,
  // shared-edge counts and the edge space rows (`words` each).
  std::vector<int> cover, on_edge_head, on_edge_ring, on_edge_next, taken_sizes, shared, touched;
  std::vector<std::uint64_t> rows, reduced;
  std::vector<int> row_of_pivot;
  // Blocks: the block of each edge and the depth-first search's arrays.
  std::vector<int> block_of_edge, discovered, low, edge_stack;
  // (root atom, block) pairs a pass has entered, as an open-addressing set
  // (kNoKey marks a free slot).
  std::vector<std::uint64_t> entered;
};

constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

/// Adds `key` to the set w.entered; false when it was there already.
bool enter(Workspace& w, std::uint64_t key, std::size_t& count) {
  if (2 * (count + 1) > w.entered.size()) {
    std::vector<std::uint64_t> old(std::max<std::size_t>(64, 2 * w.entered.size()), kNoKey);
    old.swap(w.entered);
    for (std::uint64_t k : old) {
      if (k == kNoKey) continue;
      std::size_t slot = (k * 0x9E3779B97F4A7C15ull >> 32) & (w.entered.size() - 1);
      while (w.entered[slot] != kNoKey) slot = (slot + 1) & (w.entered.size() - 1);
      w.entered[slot] = k;
    }
  }
  const std::size_t mask = w.entered.size() - 1;
  std::size_t slot = (key * 0x9E3779B97F4A7C15ull >> 32) & mask;
  for (; w.entered[slot] != kNoKey; slot = (slot + 1) & mask) {
    if (w.entered[slot] == key) return false;
  }
  w.entered[slot] = key;
  ++count;
  return true;
}

Workspace& workspace() {
  thread_local Workspace w;
  return w;
}

// Candidate list in ascending size; rings of equal size keep arrival order.
// Duplicates (same size, same edge set) are rejected through the hash index,
// so insertion costs time proportional to the ring size only. When the list
// is full, a new ring displaces the last (largest, latest) entry if it is
// smaller, otherwise it is dropped.
class CandidateList {
 public:
  CandidateList(Workspace& w, std::size_t capacity, std::size_t max_size)
      : w_(w), capacity_(capacity) {
    w_.pool.clear();
    w_.candidates.clear();
    if (w_.by_size.size() < max_size + 1) w_.by_size.resize(max_size + 1);
    for (auto& ids : w_.by_size) ids.clear();
    w_.index.assign(64, -1);
  }

  /// Offers the ring whose members and sorted edges are the last 2 * size
  /// entries of the pool; they stay there when it is taken and are dropped
  /// otherwise.
  void offer(int size, std::uint64_t hash) {
    const int offset = static_cast<int>(w_.pool.size()) - 2 * size;
    const int* edges = w_.pool.data() + offset + size;
    const std::size_t mask = w_.index.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    for (; w_.index[slot] >= 0; slot = (slot + 1) & mask) {
      const Candidate& other = w_.candidates[static_cast<std::size_t>(w_.index[slot])];
      if (other.evicted || other.hash != hash || other.size != size) continue;
      const int* other_edges = w_.pool.data() + other.offset + other.size;
      if (std::equal(edges, edges + size, other_edges)) {
        w_.pool.resize(static_cast<std::size_t>(offset));
        return;
      }
    }
    if (count_ >= capacity_) {
      while (largest_ > 0 && w_.by_size[largest_].empty()) --largest_;
      if (largest_ == 0 || largest_ <= static_cast<std::size_t>(size)) {
        w_.pool.resize(static_cast<std::size_t>(offset));
        return;
      }
      std::vector<int>& ids = w_.by_size[largest_];
      w_.candidates[static_cast<std::size_t>(ids.back())].evicted = true;
      ids.pop_back();
      --count_;
    }
    const int id = static_cast<int>(w_.candidates.size());
    w_.candidates.push_back({offset, size, hash, false});
    w_.index[slot] = id;
    w_.by_size[static_cast<std::size_t>(size)].push_back(id);
    largest_ = std::max(largest_, static_cast<std::size_t>(size));
    ++count_;
    if (2 * w_.candidates.size() > w_.index.size()) grow_index();
  }

  /// Calls `f` with each candidate in list order until it returns false.
  template <class F>
  void for_each_ordered(F f) const {
    for (std::size_t size = 0; size <= largest_ && size < w_.by_size.size(); ++size) {
      for (int id : w_.by_size[size]) {
        if (!f(w_.candidates[static_cast<std::size_t>(id)])) return;
      }
    }
  }

 private:
  void grow_index() {
    w_.index.assign(w_.index.size() * 2, -1);
    const std::size_t mask = w_.index.size() - 1;
    for (std::size_t id = 0; id < w_.candidates.size(); ++id) {
      if (w_.candidates[id].evicted) continue;
      std::size_t slot = static_cast<std::size_t>(w_.candidates[id].hash) & mask;
      while (w_.index[slot] >= 0) slot = (slot + 1) & mask;
      w_.index[slot] = static_cast<int>(id);
    }
  }

  Workspace& w_;
  std::size_t capacity_;
  std::size_t count_ = 0;
  std::size_t largest_ = 0;
};

// Ring edge sets as bit vectors over the edge list (64 edges per word), kept
// in echelon form: each row's lowest set bit is its pivot and no two rows share
// a pivot. Reducing a ring by the rows tells whether it is the sum (modulo 2)
// of rings already taken.
class EdgeSpace {
 public:
  EdgeSpace(Workspace& w, int n_edges)
      : w_(w), words_((static_cast<std::size_t>(n_edges) + 63) / 64) {
    w_.rows.clear();
    w_.row_of_pivot.assign(static_cast<std::size_t>(n_edges), -1);
  }

  /// Adds the ring to the space; false (and nothing added) when it is
  /// already a sum of added rings.
  bool add_if_independent(const int* edges, int size) {
    std::vector<std::uint64_t>& v = w_.reduced;
    v.assign(words_, 0);
    for (int i = 0; i < size; ++i) {
      const int x = edges[i];
      v[static_cast<std::size_t>(x) / 64] ^= std::uint64_t{1} << (x % 64);
    }
    for (std::size_t w = 0; w < words_; ++w) {
      while (v[w] != 0) {
        const int pivot = static_cast<int>(w * 64) + std::countr_zero(v[w]);
        const int row = w_.row_of_pivot[static_cast<std::size_t>(pivot)];
        if (row < 0) {
          w_.row_of_pivot[static_cast<std::size_t>(pivot)] =
              static_cast<int>(w_.rows.size() / words_);
          w_.rows.insert(w_.rows.end(), v.begin(), v.end());
          return true;
        }
        // The row has no bits below its pivot, so words before w stay zero.
        const std::uint64_t* r = w_.rows.data() + static_cast<std::size_t>(row) * words_;
        for (std::size_t k = w; k < words_; ++k) v[k] ^= r[k];
      }
    }
    return false;
  }

 private:
  Workspace& w_;
  std::size_t words_;
};

// Outcome of one pass over the breadth-first trees with a limit on the ring
// size that is traced. The taken rings go to `rings` in ring order.
struct PassResult {
  int status;           // number of rings, or -3
  bool skipped_larger;  // some closure exceeded the limit
};

// Biconnected components (blocks) of the pruned graph in `w`: the block number of
// every edge it holds, -1 for the others. Every ring lies inside one block;
// blocks meet only at cut atoms. Depth-first search without recursion, so a
// chain of thousands of atoms needs no deep call stack.
// The result is w.block_of_edge.
void edge_blocks(Workspace& w, int n, int e) {
  std::vector<int>& block = w.block_of_edge;
  block.assign(static_cast<std::size_t>(e), -1);
  std::vector<int>& discovered = w.discovered;
  std::vector<int>& low = w.low;
  discovered.assign(static_cast<std::size_t>(n) + 1, 0);
  low.assign(static_cast<std::size_t>(n) + 1, 0);
  struct Frame {
    int atom;
    int parent_edge;
    int next;  // next entry of the atom's row in the pruned graph
  };
  thread_local std::vector<Frame> stack;
  stack.clear();
  std::vector<int>& edge_stack = w.edge_stack;
  edge_stack.clear();
  int clock = 0;
  int blocks = 0;
  for (int start = 1; start <= n; ++start) {
    if (discovered[start] != 0 || w.adj_start[static_cast<std::size_t>(start)] ==
                                      w.adj_start[static_cast<std::size_t>(start) + 1])
      continue;
    discovered[start] = low[start] = ++clock;
    stack.push_back({start, -1, w.adj_start[static_cast<std::size_t>(start)]});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const int u = top.atom;
      if (top.next < w.adj_start[static_cast<std::size_t>(u) + 1]) {
        const std::size_t k = static_cast<std::size_t>(top.next++);
        const int edge = w.adj_edge[k];
        if (edge == top.parent_edge) continue;
        const int v = w.adj_atom[k];
        if (discovered[v] == 0) {
          edge_stack.push_back(edge);
          discovered[v] = low[v] = ++clock;
          stack.push_back({v, edge, w.adj_start[static_cast<std::size_t>(v)]});
        } else if (discovered[v] < discovered[u]) {
          // An edge back to an atom on the current path.
          edge_stack.push_back(edge);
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
}

PassResult fast_pass(Workspace& w, int n, int e, int mu, std::size_t size_limit,
                     const std::vector<int>& block_of_edge, RingSet* rings) {
  PassResult result{0, false};
  rings->clear();
  const std::size_t capacity = static_cast<std::size_t>(10) * static_cast<std::size_t>(mu) *
                               static_cast<std::size_t>(mu - 1);
  CandidateList candidates(w, capacity,
                           std::min<std::size_t>(size_limit, static_cast<std::size_t>(n)));

  // Breadth-first work arrays, reused for every root.
  const std::size_t atoms = static_cast<std::size_t>(n) + 1;
  w.queue.assign(static_cast<std::size_t>(n), 0);
  w.position.assign(atoms, -1);
  w.parent.assign(atoms, 0);
  w.parent_edge.assign(atoms, -1);
  w.depth.assign(atoms, 0);
  int* const queue = w.queue.data();
  int* const position = w.position.data();
  int* const parent = w.parent.data();
  int* const parent_edge = w.parent_edge.data();
  int* const depth = w.depth.data();

  // A breadth-first search enters each block through one atom: the root for
  // the root's own blocks, otherwise the cut atom nearest the root. What it
  // finds in that block and beyond it depends on that entry only, so once a
  // search has gone through a block from an entry atom, a later one that
  // enters there would find only rings already listed, in an order that no
  // longer matters. Those parts are skipped: a search then costs about the
  // ring system around its root, not the whole molecule. (The candidates are
  // never displaced by the capacity: a graph without atoms of degree one has
  // at most 2 (mu - 1) roots, each closing at most mu rings.)
  std::fill(w.entered.begin(), w.entered.end(), kNoKey);
  std::size_t entered = 0;
  struct BlockChoice {
    int block;
    bool go;
  };
  std::vector<BlockChoice> choices;

  for (int root = 1; root <= n; ++root) {
    if (w.degree[static_cast<std::size_t>(root)] <= 2) continue;
    int tail = 0;
    queue[tail++] = root;
    position[root] = 0;
    parent[root] = 0;
    parent_edge[root] = -1;
    depth[root] = 0;
    for (int head = 0; head < tail; ++head) {
      const int u = queue[head];
      const int arrival_block =
          parent_edge[u] < 0 ? -1 : block_of_edge[static_cast<std::size_t>(parent_edge[u])];
      choices.clear();
      for (int k = w.adj_start[static_cast<std::size_t>(u)];
           k < w.adj_start[static_cast<std::size_t>(u) + 1]; ++k) {
        const int block =
            block_of_edge[static_cast<std::size_t>(w.adj_edge[static_cast<std::size_t>(k)])];
        if (block != arrival_block) {
          auto known = std::find_if(choices.begin(), choices.end(),
                                    [block](const BlockChoice& c) { return c.block == block; });
          if (known == choices.end()) {
            const std::uint64_t key =
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(u)) << 32) |
                static_cast<std::uint32_t>(block);
            const bool go = enter(w, key, entered);
            choices.push_back({block, go});
            known = std::prev(choices.end());
          }
          if (!known->go) continue;
        }
        const int v = w.adj_atom[static_cast<std::size_t>(k)];
        const int pv = position[v];
        if (pv < 0) {
          position[v] = tail;
          queue[tail++] = v;
          parent[v] = u;
          parent_edge[v] = w.adj_edge[static_cast<std::size_t>(k)];
          depth[v] = depth[u] + 1;
          continue;
        }
        if (pv <= head) continue;  // processed atoms saw this edge already
        // Ring closure u-v: both tree paths back to the common ancestor.
        // Equal depths give an odd ring, a later atom one level deeper an
        // even one; either way the ring is the two paths plus the edge.
        w.up_u.clear();
        w.up_v.clear();
        int a = u, b = v;
        bool too_large = false;
        std::size_t ring_size = 1;
        while (a != b) {
          if (depth[a] >= depth[b]) {
            w.up_u.push_back(a);
            a = parent[a];
          } else {
            w.up_v.push_back(b);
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
        // Members (common ancestor, the path to u, the path from v), then
        // the sorted edge set, appended to the pool.
        std::vector<int>& pool = w.pool;
        pool.push_back(a);
        for (auto it = w.up_u.rbegin(); it != w.up_u.rend(); ++it) pool.push_back(*it);
        for (int x : w.up_v) pool.push_back(x);
        const std::size_t edges_at = pool.size();
        pool.push_back(w.adj_edge[static_cast<std::size_t>(k)]);
        for (int x : w.up_u) pool.push_back(parent_edge[x]);
        for (int x : w.up_v) pool.push_back(parent_edge[x]);
        std::sort(pool.begin() + static_cast<std::ptrdiff_t>(edges_at), pool.end());
        std::uint64_t h = ring_size;
        for (std::size_t i = edges_at; i < pool.size(); ++i)
          h = mix_hash(h, static_cast<std::uint64_t>(pool[i]));
        candidates.offer(static_cast<int>(ring_size), h);
      }
    }
    for (int i = 0; i < tail; ++i) position[queue[i]] = -1;
  }

  // Selection in candidate order.
  const std::size_t edge_count = static_cast<std::size_t>(e);
  w.cover.assign(edge_count, 0);
  w.on_edge_head.assign(edge_count, -1);
  w.on_edge_ring.clear();
  w.on_edge_next.clear();
  w.taken_sizes.clear();
  w.shared.clear();
  EdgeSpace space(w, e);
  int taken = 0;
  candidates.for_each_ordered([&](const Candidate& c) {
    if (taken >= mu) return false;
    const int* edges = w.pool.data() + c.offset + c.size;
    bool accept = false;
    for (int i = 0; i < c.size; ++i) {
      if (w.cover[static_cast<std::size_t>(edges[i])] == 0) {
        accept = true;
        break;
      }
    }
    if (!accept) {
      // Every edge is covered: accept only when, for every taken ring, the
      // edges shared with it are fewer than that ring's edges the candidate
      // lacks. Rings sharing no edge satisfy this trivially.
      w.shared.resize(w.taken_sizes.size(), 0);
      w.touched.clear();
      for (int i = 0; i < c.size; ++i) {
        for (int at = w.on_edge_head[static_cast<std::size_t>(edges[i])]; at >= 0;
             at = w.on_edge_next[static_cast<std::size_t>(at)]) {
          const int t = w.on_edge_ring[static_cast<std::size_t>(at)];
          if (w.shared[static_cast<std::size_t>(t)]++ == 0) w.touched.push_back(t);
        }
      }
      accept = true;
      for (int t : w.touched) {
        const int s = w.shared[static_cast<std::size_t>(t)];
        if (s >= w.taken_sizes[static_cast<std::size_t>(t)] - s) accept = false;
        w.shared[static_cast<std::size_t>(t)] = 0;
      }
    }
    // The covered-edge test alone can take a ring that is the sum of taken
    // ones (the fourth triangle of a tetrahedrane unit, while a ring elsewhere
    // is left out); such a ring is never taken.
    if (!accept || !space.add_if_independent(edges, c.size)) return true;
    const int t = static_cast<int>(w.taken_sizes.size());
    w.taken_sizes.push_back(c.size);
    for (int i = 0; i < c.size; ++i) {
      const std::size_t x = static_cast<std::size_t>(edges[i]);
      ++w.cover[x];
      w.on_edge_ring.push_back(t);
      w.on_edge_next.push_back(w.on_edge_head[x]);
      w.on_edge_head[x] = static_cast<int>(w.on_edge_ring.size()) - 1;
    }
    const int* members = w.pool.data() + c.offset;
    rings->add(members, members + c.size);
    ++taken;
    return true;
  });
  result.status = taken == mu ? mu : -3;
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
  // At most three bonds per atom (six neighbours each) and n - 1 joins.
  edges.reserve(static_cast<std::size_t>(12) * static_cast<std::size_t>(std::max(n, 1)));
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
int fast_rings(int n, int e, const std::vector<int>& edges, RingSet* rings) {
  rings->clear();
  const int mu = e - n + 1;
  if (mu < 0) return -1;
  if (mu == 0) return 0;
  Workspace& w = workspace();
  const std::size_t atoms = static_cast<std::size_t>(n) + 1;
  const std::size_t edge_count = static_cast<std::size_t>(e);

  // Drop edges at atoms of degree 1 until none is left: trees and chains
  // vanish, ring systems and the paths between them stay. The edges at each
  // atom are listed in ascending edge index.
  w.degree.assign(atoms, 0);
  w.alive.assign(edge_count, 1);
  for (std::size_t x = 0; x < edge_count; ++x) {
    ++w.degree[static_cast<std::size_t>(edges[3 * x])];
    ++w.degree[static_cast<std::size_t>(edges[3 * x + 1])];
  }
  w.incident_start.assign(atoms + 1, 0);
  for (std::size_t a = 1; a < atoms; ++a)
    w.incident_start[a + 1] = w.incident_start[a] + w.degree[a];
  w.incident.assign(2 * edge_count, 0);
  {
    std::vector<int>& fill = w.adj_start;  // free until the pruned graph is built
    fill.assign(w.incident_start.begin(), w.incident_start.end());
    for (std::size_t x = 0; x < edge_count; ++x) {
      w.incident[static_cast<std::size_t>(fill[static_cast<std::size_t>(edges[3 * x])]++)] =
          static_cast<int>(x);
      w.incident[static_cast<std::size_t>(fill[static_cast<std::size_t>(edges[3 * x + 1])]++)] =
          static_cast<int>(x);
    }
  }
  w.leaves.clear();
  for (int i = 1; i <= n; ++i) {
    if (w.degree[static_cast<std::size_t>(i)] == 1) w.leaves.push_back(i);
  }
  while (!w.leaves.empty()) {
    const int leaf = w.leaves.back();
    w.leaves.pop_back();
    if (w.degree[static_cast<std::size_t>(leaf)] != 1) continue;
    for (int k = w.incident_start[static_cast<std::size_t>(leaf)];
         k < w.incident_start[static_cast<std::size_t>(leaf) + 1]; ++k) {
      const std::size_t x = static_cast<std::size_t>(w.incident[static_cast<std::size_t>(k)]);
      if (!w.alive[x]) continue;
      w.alive[x] = 0;
      const int a = edges[3 * x];
      const int b = edges[3 * x + 1];
      const int other = a == leaf ? b : a;
      --w.degree[static_cast<std::size_t>(leaf)];
      if (--w.degree[static_cast<std::size_t>(other)] == 1) w.leaves.push_back(other);
    }
  }

  // The pruned graph: after pruning every atom's degree counts its live edges.
  w.adj_start.assign(atoms + 1, 0);
  for (std::size_t a = 1; a < atoms; ++a) w.adj_start[a + 1] = w.adj_start[a] + w.degree[a];
  w.adj_atom.assign(static_cast<std::size_t>(w.adj_start[atoms]), 0);
  w.adj_edge.assign(w.adj_atom.size(), 0);
  {
    std::vector<int>& fill = w.incident_start;  // no longer needed
    fill.assign(w.adj_start.begin(), w.adj_start.end());
    for (std::size_t x = 0; x < edge_count; ++x) {
      if (!w.alive[x]) continue;
      const int a = edges[3 * x];
      const int b = edges[3 * x + 1];
      const std::size_t at_a = static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++);
      w.adj_atom[at_a] = b;
      w.adj_edge[at_a] = static_cast<int>(x);
      const std::size_t at_b = static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++);
      w.adj_atom[at_b] = a;
      w.adj_edge[at_b] = static_cast<int>(x);
    }
  }
  auto live_degree = [&](int a) {
    return w.adj_start[static_cast<std::size_t>(a) + 1] - w.adj_start[static_cast<std::size_t>(a)];
  };

  if (mu == 1) {
    int start = 0;
    for (int i = 1; i <= n && start == 0; ++i) {
      if (live_degree(i) > 0) start = i;
    }
    if (start == 0) return -3;
    std::vector<int>& ring = w.up_u;
    ring.assign(1, start);
    int prev = start;
    int cur = w.adj_atom[static_cast<std::size_t>(w.adj_start[static_cast<std::size_t>(start)])];
    while (cur != start) {
      if (static_cast<int>(ring.size()) > n) return -3;
      ring.push_back(cur);
      if (live_degree(cur) != 2) return -3;
      const std::size_t first =
          static_cast<std::size_t>(w.adj_start[static_cast<std::size_t>(cur)]);
      const int next = w.adj_atom[first] != prev ? w.adj_atom[first] : w.adj_atom[first + 1];
      prev = cur;
      cur = next;
    }
    rings->add(ring.data(), ring.data() + ring.size());
    return 1;
  }

  // Most ring systems need only small rings. Closures longer than the limit
  // are not traced; the limit doubles only when the traced candidates do not
  // yield enough rings. Because candidates are taken in ascending size, the
  // rings chosen under a sufficient limit are those chosen without one.
  edge_blocks(w, n, e);
  std::size_t limit = 16;
  for (;;) {
    const PassResult pass = fast_pass(w, n, e, mu, limit, w.block_of_edge, rings);
    if (pass.status > 0 || !pass.skipped_larger) return pass.status;
    limit *= 2;
  }
}

}  // namespace Dravin::Implementation::ring_search
