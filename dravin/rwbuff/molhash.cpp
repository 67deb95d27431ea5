// Canonical SMILES and molecular hash codes: atom classes refined over
// neighbours (Weininger, Weininger & Weininger, J. Chem. Inf. Comput. Sci. 29
// (1989) 97), split by configurations relative to the neighbours' classes,
// with ties broken atom by atom and the smallest text kept where a
// configuration depends on how a tie is broken.
#include <algorithm>
#include <array>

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

/// Class refinement over one graph: the neighbour lists with their bond codes
/// laid out flat once, and the sort space kept between calls, since the
/// tie-breaking search refines many times per molecule. Ranks come out dense:
/// an atom's rank is the number of atoms in lower classes.
class Ranker {
 public:
  explicit Ranker(const Graph& g) : n_(g.atoms.size()) {
    first_.assign(n_ + 1, 0);
    for (std::size_t i = 0; i < n_; ++i) {
      first_[i + 1] = first_[i] + static_cast<int>(g.adj[i].size());
    }
    nbr_.reserve(static_cast<std::size_t>(first_[n_]));
    code_.reserve(static_cast<std::size_t>(first_[n_]));
    for (std::size_t i = 0; i < n_; ++i) {
      for (const auto& [y, b] : g.adj[i]) {
        const GBond& bond = g.bonds[static_cast<std::size_t>(b)];
        nbr_.push_back(y);
        code_.push_back(bond.aromatic ? 4 : bond.order);
      }
    }
    tails_.resize(static_cast<std::size_t>(first_[n_]));
    order_.resize(n_);
    next_.resize(n_);
  }

  /// Dense ranks by element, mass, charge, hydrogens, degree, aromaticity and
  /// radical, then refined.
  Ranks initial(const Graph& g) {
    using Invariant = std::array<long long, 7>;
    std::vector<Invariant> keys(n_);
    for (std::size_t i = 0; i < n_; ++i) {
      const GAtom& a = g.atoms[i];
      keys[i] = {
          a.element,          a.mass,   a.charge, a.h, static_cast<long long>(g.adj[i].size()),
          a.aromatic ? 1 : 0, a.radical};
    }
    Ranks r(n_);
    dense(
        r, [&](int a, int b) { return keys[at(a)] < keys[at(b)]; },
        [&](int a, int b) { return keys[at(a)] == keys[at(b)]; });
    refine(r);
    return r;
  }

  /// `r` split by `key` (atoms ordered by the pair (r, key)), made dense and
  /// refined; returns the number of classes.
  std::size_t split_and_refine(Ranks& r, const std::vector<long long>& key) {
    auto less = [&](int a, int b) {
      return r[at(a)] != r[at(b)] ? r[at(a)] < r[at(b)] : key[at(a)] < key[at(b)];
    };
    auto same = [&](int a, int b) { return r[at(a)] == r[at(b)] && key[at(a)] == key[at(b)]; };
    dense(r, less, same);
    return refine(r);
  }

  /// Refines `r` by the sorted (class, bond) lists of the neighbours until the
  /// number of classes stops growing; the order of existing classes is kept.
  /// Returns the number of classes.
  std::size_t refine(Ranks& r) {
    if (n_ == 0) return 0;
    for (std::size_t i = 0; i < n_; ++i) order_[i] = static_cast<int>(i);
    std::sort(order_.begin(), order_.end(), [&](int a, int b) { return r[at(a)] < r[at(b)]; });
    std::size_t classes = 1;
    for (std::size_t k = 1; k < n_; ++k) {
      if (r[at(order_[k])] != r[at(order_[k - 1])]) ++classes;
    }
    for (;;) {
      // The order stays sorted by class; only atoms of one class are
      // reordered by their neighbour lists (sorted codes class * 8 + bond).
      // An atom alone in its class is compared with no other, so its list
      // is not needed.
      for (std::size_t k = 0; k < n_;) {
        std::size_t j = k + 1;
        while (j < n_ && r[at(order_[j])] == r[at(order_[k])]) ++j;
        if (j - k > 1) {
          for (std::size_t m = k; m < j; ++m) {
            const std::size_t i = at(order_[m]);
            long long* tail = tails_.data() + first_[i];
            const int length = first_[i + 1] - first_[i];
            for (int q = 0; q < length; ++q) {
              const std::size_t e = static_cast<std::size_t>(first_[i] + q);
              tail[q] = r[at(nbr_[e])] * 8 + code_[e];
            }
            std::sort(tail, tail + length);
          }
          std::sort(order_.begin() + static_cast<std::ptrdiff_t>(k),
                    order_.begin() + static_cast<std::ptrdiff_t>(j),
                    [&](int a, int b) { return tail_less(a, b); });
        }
        k = j;
      }
      std::size_t count = 1;
      long long rank = 0;
      next_[at(order_[0])] = 0;
      for (std::size_t k = 1; k < n_; ++k) {
        const int a = order_[k - 1];
        const int b = order_[k];
        if (r[at(a)] != r[at(b)] || !tail_equal(a, b)) {
          rank = static_cast<long long>(k);
          ++count;
        }
        next_[at(b)] = rank;
      }
      r.swap(next_);
      if (count == classes) return count;
      classes = count;
    }
  }

 private:
  static std::size_t at(int i) { return static_cast<std::size_t>(i); }

  /// Dense ranks of the atoms ordered by `less`, equal where `same`.
  template <class Less, class Same>
  void dense(Ranks& r, Less less, Same same) {
    if (n_ == 0) return;
    for (std::size_t i = 0; i < n_; ++i) order_[i] = static_cast<int>(i);
    std::sort(order_.begin(), order_.end(), less);
    long long rank = 0;
    next_[at(order_[0])] = 0;
    for (std::size_t k = 1; k < n_; ++k) {
      if (!same(order_[k], order_[k - 1])) rank = static_cast<long long>(k);
      next_[at(order_[k])] = rank;
    }
    r.swap(next_);
    next_.resize(n_);
  }

  bool tail_less(int a, int b) const {
    const long long* base = tails_.data();
    return std::lexicographical_compare(base + first_[at(a)], base + first_[at(a) + 1],
                                        base + first_[at(b)], base + first_[at(b) + 1]);
  }
  bool tail_equal(int a, int b) const {
    const long long* base = tails_.data();
    return std::equal(base + first_[at(a)], base + first_[at(a) + 1], base + first_[at(b)],
                      base + first_[at(b) + 1]);
  }

  std::size_t n_;
  std::vector<int> first_;        ///< per atom: start of its neighbours in nbr_
  std::vector<int> nbr_;          ///< neighbours, atom by atom
  std::vector<int> code_;         ///< bond code per neighbour: order, 4 aromatic
  std::vector<long long> tails_;  ///< per atom: its sorted neighbour codes
  std::vector<int> order_;        ///< atoms sorted by class
  Ranks next_;
};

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

/// Classes split by configurations until nothing more splits. `r` is dense
/// and refined, as Ranker leaves it.
Ranks stereo_refine(const Graph& g, Ranker& ranker, Ranks r, bool* waiting) {
  std::size_t classes = 0;
  {
    std::vector<char> seen(r.size(), 0);
    for (long long v : r) {
      if (!seen[static_cast<std::size_t>(v)]) ++classes;
      seen[static_cast<std::size_t>(v)] = 1;
    }
  }
  for (;;) {
    const std::vector<long long> key = stereo_keys(g, r, waiting);
    const std::size_t count = ranker.split_and_refine(r, key);
    if (count == classes) return r;
    classes = count;
  }
}

/// The tie-breaking search over one graph.
class Canonicaliser {
 public:
  explicit Canonicaliser(const Graph& g) : g_(g), ranker_(g) {}

  /// The smallest text over the search, starting from the atoms' initial
  /// ranks (which configurations do not change).
  std::string text(const Ranks& initial) {
    leaves_ = 0;
    best_.clear();
    have_ = false;
    run(initial, false, false);
    return best_;
  }

  /// Like text(), from ranks already split by configurations, with `waiting`
  /// as that split found it.
  std::string text_from_refined(const Ranks& refined, bool waiting) {
    leaves_ = 0;
    best_.clear();
    have_ = false;
    run(refined, true, waiting);
    return best_;
  }

  Ranks stereo_refined(const Ranks& initial, bool* waiting) {
    return stereo_refine(g_, ranker_, initial, waiting);
  }

 private:
  void run(Ranks r, bool refined, bool waiting) {
    for (;;) {
      if (!refined) r = stereo_refine(g_, ranker_, std::move(r), &waiting);
      refined = false;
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
          run(split(r, tied, m), false, false);
        }
        return;
      }
      r = split(r, tied, members.front());
    }
  }

  Ranks split(const Ranks& r, long long tied, int chosen) {
    Ranks next(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      next[i] = 2 * r[i] + ((r[i] == tied && static_cast<int>(i) != chosen) ? 1 : 0);
    }
    ranker_.refine(next);
    return next;
  }

  const Graph& g_;
  Ranker ranker_;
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

/// Aromatic rings perceived; bonds in them carry no cis/trans mark.
void finish_graph(Graph& g) {
  smiles_out::perceiveAromaticity(g);
  for (GBond& b : g.bonds) {
    if (b.aromatic) b.cistrans = 0;
  }
}

bool has_configurations(const Graph& g) {
  for (const GAtom& a : g.atoms) {
    if (a.parity != 0) return true;
  }
  for (const GBond& b : g.bonds) {
    if (b.cistrans != 0) return true;
  }
  return false;
}

void drop_configurations(Graph& g) {
  for (GAtom& a : g.atoms) a.parity = 0;
  for (GBond& b : g.bonds) b.cistrans = 0;
}

/// True when two graphs hold the same atoms and bonds field by field.
bool same_graph(const Graph& x, const Graph& y) {
  if (x.atoms.size() != y.atoms.size() || x.bonds.size() != y.bonds.size()) return false;
  for (std::size_t i = 0; i < x.atoms.size(); ++i) {
    const GAtom& a = x.atoms[i];
    const GAtom& b = y.atoms[i];
    if (a.element != b.element || a.charge != b.charge || a.mass != b.mass || a.h != b.h ||
        a.radical != b.radical || a.aromatic != b.aromatic || a.parity != b.parity ||
        a.ct != b.ct) {
      return false;
    }
  }
  for (std::size_t i = 0; i < x.bonds.size(); ++i) {
    const GBond& a = x.bonds[i];
    const GBond& b = y.bonds[i];
    if (a.a != b.a || a.b != b.b || a.order != b.order || a.aromatic != b.aromatic ||
        a.cistrans != b.cistrans) {
      return false;
    }
  }
  return true;
}

/// The canonical text of a finished graph whose initial ranks are `initial`.
std::string canonical_text(Graph& g, const Ranks& initial) {
  Canonicaliser search(g);
  bool waiting = false;
  const Ranks r = search.stereo_refined(initial, &waiting);
  std::string best = search.text_from_refined(r, waiting);
  if (!waiting) return best;
  // Configurations that wait on a tie may not matter at all (two equal
  // substituents): such a one is dropped when its mirror gives the same text.
  for (std::size_t i = 0; i < g.atoms.size(); ++i) {
    GAtom& a = g.atoms[i];
    if (a.parity == 0 || !centre_waits(g, r, i)) continue;
    a.parity = -a.parity;
    const bool same = search.text(initial) == best;
    a.parity = same ? 0 : -a.parity;
    if (same) best = search.text(initial);
  }
  for (GBond& b : g.bonds) {
    if (b.cistrans == 0 || !bond_waits(g, r, b)) continue;
    b.cistrans = -b.cistrans;
    const bool same = search.text(initial) == best;
    b.cistrans = same ? 0 : -b.cistrans;
    if (same) best = search.text(initial);
  }
  return best;
}

}  // namespace

std::string canonicalSmiles(const _CT* ct, HashLayer layer) {
  Graph g = smiles_out::graphOf(ct, layer == HashLayer::Parent);
  if (layer == HashLayer::Skeleton) drop_configurations(g);
  if (layer == HashLayer::Parent) neutralise(g);
  finish_graph(g);
  Ranker ranker(g);
  return canonical_text(g, ranker.initial(g));
}

CanonicalLayers canonicalLayers(const _CT* ct) {
  CanonicalLayers out;
  Graph full = smiles_out::graphOf(ct, false);
  // The parent layer describes the same graph unless a charge was
  // neutralised or a hydrogen isotope folded; the text is then the same.
  // Without charges and hydrogen isotopes neither can happen.
  bool parent_may_differ = false;
  for (int n = 1; n <= ct->nAtoms && !parent_may_differ; ++n) {
    const CTAtom& a = atomOf(ct, n);
    parent_may_differ = a.charge != 0 || (a.element == 1 && a.mass != 0);
  }
  Graph parent;
  bool parent_is_full = true;
  if (parent_may_differ) {
    parent = smiles_out::graphOf(ct, true);
    neutralise(parent);
    parent_is_full = same_graph(full, parent);
  }
  finish_graph(full);
  // Configurations do not enter the initial ranks, so the skeleton shares
  // them with the full layer; without configurations the texts are one.
  Ranker ranker(full);
  const Ranks initial = ranker.initial(full);
  out.full = canonical_text(full, initial);
  if (has_configurations(full)) {
    drop_configurations(full);
    out.skeleton = canonical_text(full, initial);
  } else {
    out.skeleton = out.full;
  }
  if (parent_is_full) {
    out.parent = out.full;
  } else {
    finish_graph(parent);
    Ranker parent_ranker(parent);
    out.parent = canonical_text(parent, parent_ranker.initial(parent));
  }
  return out;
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
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int k = 15; k >= 0; --k, code >>= 4)
    text[static_cast<std::size_t>(k)] = kDigits[code & 0xFu];
  return text;
}

std::uint64_t molhash(const _CT* ct, HashLayer layer) {
  return hashOfText(canonicalSmiles(ct, layer));
}

}  // namespace Dravin::Implementation
