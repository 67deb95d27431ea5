// Ring search internals shared by the two finders of ring perception: atom
// components, the CT's edge list and the fast edge-set finder. Private to
// dravin/ct.
#pragma once

#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/atom_array.h"

namespace Dravin::Implementation::ring_search {

/// Key of the unordered atom pair a-b.
inline std::uint64_t pair_key(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

// Disjoint-set forest over atoms 1..n, used to join fragments without ever
// joining two atoms that are already connected (which would close a ring).
struct Components {
  AtomArray<int> parent;
  explicit Components(int n) : parent(n) {
    std::iota(parent.storage().begin(), parent.storage().end(), 0);
  }
  int find(int x) {
    while (parent[x] != x) {
      int& p = parent[x];
      p = parent[p];
      x = p;
    }
    return x;
  }
  bool unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    parent[b] = a;
    return true;
  }
};

/// Edge list of the current CT: (lower, higher, order) per bond in atom order,
/// then the fragment-joining entries. A joining entry is added only where it
/// links two parts that are not yet connected, so it never closes a ring even
/// when the CT's fragment bounds do not match its connected components; a
/// final pass joins any parts the fragment bounds missed.
std::vector<int> build_edge_list(const _CT* ct, int* n_bonds);

/// Rings as two flat arrays: the size of each ring, and the members of all
/// of them one ring after the other, each in ring order.
struct RingSet {
  std::vector<int> sizes;
  std::vector<int> members;

  void clear() {
    sizes.clear();
    members.clear();
  }
  std::size_t count() const { return sizes.size(); }
  /// Appends the ring whose members in ring order are [first, last).
  void add(const int* first, const int* last) {
    sizes.push_back(static_cast<int>(last - first));
    members.insert(members.end(), first, last);
  }
};

/// The fast finder over `n` atoms and `e` edges (triples in `edges`). Returns
/// the number of rings written to `rings`, 0 for an acyclic graph, -1 for more
/// atoms than edges + 1 and -3 when the candidates do not give enough rings.
[[nodiscard]] int fast_rings(int n, int e, const std::vector<int>& edges, RingSet* rings);

}  // namespace Dravin::Implementation::ring_search
