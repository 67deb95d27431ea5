// Canonical SMILES and molecular hash codes: atom classes refined over
// neighbours (Weininger, Weininger & Weininger, J. Chem. Inf. Comput. Sci. 29
// (1989) 97), split by configurations relative to the neighbours' classes,
// with ties broken atom by atom and the smallest text kept where a
// configuration depends on how a tie is broken.
#include <algorithm>
#include <cstdio>

#include "dravin/rwbuff/smiles_graph.h"
#include "dravin/rwbuff/wsmiles.h"

namespace Dravin::Implementation {

namespace {

using smiles_out::GAtom;
using smiles_out::GBond;
using smiles_out::Graph;
using Ranks = std::vector<long long>;

/// Leaves of the tie-breaking search explored while a configuration waits on
/// a tie; beyond it the first member of each tied class is taken.
constexpr int kMaxLeaves = 64;

/// Dense ranks (0, 1, ...) of the atoms ordered by `keys`.
Ranks dense_ranks(const std::vector<std::vector<long long>>& keys) {
  const std::size_t n = keys.size();
  std::vector<int> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
  });
  Ranks ranks(n, 0);
  long long r = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 &&
        keys[static_cast<std::size_t>(order[k])] != keys[static_cast<std::size_t>(order[k - 1])]) {
      r = static_cast<long long>(k);
    }
    ranks[static_cast<std::size_t>(order[k])] = r;
  }
  return ranks;
}

std::size_t class_count(const Ranks& r) {
  Ranks copy = r;
  std::sort(copy.begin(), copy.end());
  return static_cast<std::size_t>(std::unique(copy.begin(), copy.end()) - copy.begin());
}

/// Refines `r` by the sorted (class, bond) lists of the neighbours until the
/// number of classes stops growing; the order of existing classes is kept.
Ranks refine(const Graph& g, Ranks r) {
  const std::size_t n = g.atoms.size();
  std::size_t classes = class_count(r);
  std::vector<std::vector<long long>> keys(n);
  for (;;) {
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<long long>& key = keys[i];
      key.assign(1, r[i]);
      for (const auto& [y, b] : g.adj[i]) {
        const GBond& bond = g.bonds[static_cast<std::size_t>(b)];
        key.push_back(r[static_cast<std::size_t>(y)] * 8 + (bond.aromatic ? 4 : bond.order));
      }
      std::sort(key.begin() + 1, key.end());
    }
    Ranks next = dense_ranks(keys);
    const std::size_t count = class_count(next);
    r = std::move(next);
    if (count == classes) return r;
    classes = count;
  }
}

/// The substituents of end x of double bond x=other.
std::vector<int> substituents(const Graph& g, int x, int other) {
  std::vector<int> out;
  for (const auto& [y, b] : g.adj[static_cast<std::size_t>(x)]) {
    (void)b;
    if (y != other) out.push_back(y);
  }
  return out;
}

/// True when the tetrahedral centre i has neighbours of one class.
bool centre_waits(const Graph& g, const Ranks& r, std::size_t i) {
  const auto& adj = g.adj[i];
  for (std::size_t p = 0; p < adj.size(); ++p) {
    for (std::size_t q = p + 1; q < adj.size(); ++q) {
      if (r[static_cast<std::size_t>(adj[p].first)] == r[static_cast<std::size_t>(adj[q].first)]) {
        return true;
      }
    }
  }
  return false;
}

/// True when an end of stereo double bond b has two substituents of one class.
bool bond_waits(const Graph& g, const Ranks& r, const GBond& bond) {
  for (const auto& [x, other] : {std::pair{bond.a, bond.b}, std::pair{bond.b, bond.a}}) {
    const std::vector<int> s = substituents(g, x, other);
    if (s.size() == 2 && r[static_cast<std::size_t>(s[0])] == r[static_cast<std::size_t>(s[1])]) {
      return true;
    }
  }
  return false;
}

/// Configuration keys of the atoms against the classes `r`; `waiting` tells
/// whether some configuration still waits on a tie.
std::vector<long long> stereo_keys(const Graph& g, const Ranks& r, bool* waiting) {
  const std::size_t n = g.atoms.size();
  std::vector<long long> key(n, 0);
  *waiting = false;
  for (std::size_t i = 0; i < n; ++i) {
    const GAtom& a = g.atoms[i];
    if (a.parity == 0) continue;
    if (centre_waits(g, r, i)) {
      *waiting = true;
      continue;
    }
    std::vector<long long> classes;
    for (const auto& [y, b] : g.adj[i]) {
      (void)b;
      classes.push_back(r[static_cast<std::size_t>(y)]);
    }
    if (a.h == 1) classes.push_back(static_cast<long long>(n) + 1);
    const int sense = a.parity * (smiles_out::oddPermutation(classes) ? -1 : 1);
    key[i] += sense > 0 ? 2 : 1;
  }
  for (const GBond& bond : g.bonds) {
    if (bond.cistrans == 0 || bond.aromatic) continue;
    if (bond_waits(g, r, bond)) {
      *waiting = true;
      continue;
    }
    int relation = bond.cistrans;
    for (const auto& [x, other] : {std::pair{bond.a, bond.b}, std::pair{bond.b, bond.a}}) {
      const std::vector<int> s = substituents(g, x, other);
      int highest = s.front();
      for (int y : s) {
        if (r[static_cast<std::size_t>(y)] > r[static_cast<std::size_t>(highest)]) highest = y;
      }
      if (highest != s.front()) relation = -relation;  // s.front() is the reference
    }
    const long long code = relation > 0 ? 3 : 12;
    key[static_cast<std::size_t>(bond.a)] += code;
    key[static_cast<std::size_t>(bond.b)] += code;
  }
  return key;
}

/// Classes split by configurations until nothing more splits.
Ranks stereo_refine(const Graph& g, Ranks r, bool* waiting) {
  const std::size_t n = g.atoms.size();
  for (;;) {
    const std::vector<long long> key = stereo_keys(g, r, waiting);
    std::vector<std::vector<long long>> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = {r[i], key[i]};
    Ranks next = refine(g, dense_ranks(keys));
    const bool same = class_count(next) == class_count(r);
    r = std::move(next);
    if (same) return r;
  }
}

Ranks initial_ranks(const Graph& g) {
  std::vector<std::vector<long long>> keys(g.atoms.size());
  for (std::size_t i = 0; i < g.atoms.size(); ++i) {
    const GAtom& a = g.atoms[i];
    keys[i] = {a.element,          a.mass,   a.charge, a.h, static_cast<long long>(g.adj[i].size()),
               a.aromatic ? 1 : 0, a.radical};
  }
  return refine(g, dense_ranks(keys));
}

/// The tie-breaking search over one graph.
class Canonicaliser {
 public:
  explicit Canonicaliser(const Graph& g) : g_(g) {}

  std::string text() {
    leaves_ = 0;
    best_.clear();
    have_ = false;
    run(initial_ranks(g_));
    return best_;
  }

 private:
  void run(Ranks r) {
    for (;;) {
      bool waiting = false;
      r = stereo_refine(g_, std::move(r), &waiting);
      std::vector<int> count(r.size() + 1, 0);
      for (long long v : r) ++count[static_cast<std::size_t>(v)];
      long long tied = -1;
      for (std::size_t v = 0; v < count.size(); ++v) {
        if (count[v] >= 2) {
          tied = static_cast<long long>(v);
          break;
        }
      }
      if (tied < 0) {
        std::vector<int> order(r.size());
        for (std::size_t i = 0; i < r.size(); ++i) order[i] = static_cast<int>(r[i]);
        std::string s = smiles_out::writeGraph(g_, order, true);
        ++leaves_;
        if (!have_ || s < best_) best_ = std::move(s);
        have_ = true;
        return;
      }
      std::vector<int> members;
      for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i] == tied) members.push_back(static_cast<int>(i));
      }
      if (waiting && leaves_ < kMaxLeaves) {
        for (int m : members) {
          if (have_ && leaves_ >= kMaxLeaves) break;
          run(split(r, tied, m));
        }
        return;
      }
      r = split(r, tied, members.front());
    }
  }

  Ranks split(const Ranks& r, long long tied, int chosen) const {
    Ranks next(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      next[i] = 2 * r[i] + ((r[i] == tied && static_cast<int>(i) != chosen) ? 1 : 0);
    }
    return refine(g_, next);
  }

  const Graph& g_;
  std::string best_;
  bool have_ = false;
  int leaves_ = 0;
};

bool neutralisable(int element) {
  switch (element) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
    case 16:
    case 17:
    case 34:
    case 35:
    case 53:
      return true;
    default:
      return false;
  }
}

void neutralise(Graph& g) {
  for (std::size_t i = 0; i < g.atoms.size(); ++i) {
    GAtom& a = g.atoms[i];
    if (a.charge == 0 || !neutralisable(a.element)) continue;
    if (a.charge < 0) {
      a.h += -a.charge;
      a.charge = 0;
    } else if (a.h >= a.charge) {
      a.h -= a.charge;
      a.charge = 0;
    }
    if (a.h > 1) a.parity = 0;
  }
}

}  // namespace

std::string canonicalSmiles(const _CT* ct, HashLayer layer) {
  Graph g = smiles_out::graphOf(ct, layer == HashLayer::Parent);
  if (layer == HashLayer::Skeleton) {
    for (GAtom& a : g.atoms) a.parity = 0;
    for (GBond& b : g.bonds) b.cistrans = 0;
  }
  if (layer == HashLayer::Parent) neutralise(g);
  smiles_out::perceiveAromaticity(g);
  for (GBond& b : g.bonds) {
    if (b.aromatic) b.cistrans = 0;
  }

  // Configurations that wait on a tie may not matter at all (two equal
  // substituents): such a one is dropped when its mirror gives the same text.
  bool waiting = false;
  const Ranks r = stereo_refine(g, initial_ranks(g), &waiting);
  Canonicaliser search(g);
  std::string best = search.text();
  if (!waiting) return best;
  for (std::size_t i = 0; i < g.atoms.size(); ++i) {
    GAtom& a = g.atoms[i];
    if (a.parity == 0 || !centre_waits(g, r, i)) continue;
    a.parity = -a.parity;
    const bool same = search.text() == best;
    a.parity = same ? 0 : -a.parity;
    if (same) best = search.text();
  }
  for (GBond& b : g.bonds) {
    if (b.cistrans == 0 || !bond_waits(g, r, b)) continue;
    b.cistrans = -b.cistrans;
    const bool same = search.text() == best;
    b.cistrans = same ? 0 : -b.cistrans;
    if (same) best = search.text();
  }
  return best;
}

std::uint64_t hashOfText(const std::string& text) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::string hashHex(std::uint64_t code) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(code));
  return text;
}

std::uint64_t molhash(const _CT* ct, HashLayer layer) {
  return hashOfText(canonicalSmiles(ct, layer));
}

}  // namespace Dravin::Implementation
