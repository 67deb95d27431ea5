// Typing graph of a compound: implicit hydrogens, rings, aromaticity,
// conjugation and hybridisation.
#include "vorel/chem_graph.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>

#include "vorel/compound.h"

namespace Vorel {

namespace {

// Relevant cycles of a ring system beyond this many are not looked for: a
// pathological cage must not make typing explode.
constexpr std::size_t kMaxRings = 1000;
// Rings larger than this take no part in fused aromatic systems (a bit more
// than the outer ring of a porphyrin).
constexpr std::size_t kMaxFusedRingSize = 24;
// Fused aromatic systems are tried as unions of at most this many rings, and
// at most this many unions per fused system (a large polycyclic cage stops
// there instead of trying millions of subsets).
constexpr std::size_t kMaxFusedRings = 6;
constexpr std::size_t kMaxRingUnions = 100000;

// The ranges are atomic numbers. Any other number, including 0 and values beyond the table, is not
// main group.
bool is_main_group(int z) {
  return (z >= 1 && z <= 20) || (z >= 31 && z <= 38) || (z >= 49 && z <= 56) ||
         (z >= 81 && z <= 88) || (z >= 113 && z <= 118);
}

/// Pi electrons a ring atom can give: none, exactly one or two, or (a dummy) any.
enum class Donor { none, vacant, one, two, any };

}  // namespace

// Dummies (0) and numbers beyond kMaxAtomicNumber give 0 instead of reaching Element.
int outerElectrons(int atomicNumber) {
  if (atomicNumber <= 0 || atomicNumber > kMaxAtomicNumber) return 0;
  return Element(atomicNumber).nValenceElectrons();
}

// Example: nitrogen has 5 outer electrons, giving 8 - 5 = 3. Oxygen gives 2, carbon gives 4, and
// an element with 8 outer electrons gives 0. -1 marks an element that is not main group.
int defaultValence(int atomicNumber) {
  if (atomicNumber == 1) return 1;
  if (atomicNumber == 2) return 0;
  if (!is_main_group(atomicNumber)) return -1;
  const int v = outerElectrons(atomicNumber);
  if (v == 8) return 0;
  return v <= 4 ? v : 8 - v;
}

int implicitHydrogens(const Atom& atom) {
  const int z = atom.element().atomicNumber();
  if (z <= 1 || !is_main_group(z)) return 0;
  const int v = outerElectrons(z);
  if (v < 3 || v > 7) return 0;  // groups 1, 2 and the noble gases
  const int s = static_cast<int>(atom.bondOrderSum());
  const int f = static_cast<int>(atom.freeElectrons());
  // The result is the electrons still missing from an octet, capped by the free electrons.
  // Example: a hydroxyl O with s = 1 and f = 5 gives min(5, 8 - 2 - 5) = 1. A carbonyl O with s =
  // 2 and f = 4 gives 0.
  return std::min(f, std::max(0, 8 - 2 * s - f));
}

// Compound atoms keep their indices, and sigma bonds are added before implicit hydrogens. Valence
// and hydrogen counts are filled in only after every bond exists.
ChemGraph::ChemGraph(const Compound& compound) : nCompoundAtoms_(compound.nAtom()) {
  atoms_.resize(nCompoundAtoms_);
  for (std::size_t i = 0; i < nCompoundAtoms_; ++i) {
    const Atom& a = compound.atom(i);
    atoms_[i].z = a.element().atomicNumber();
    atoms_[i].charge = a.formalCharge();
  }
  for (std::size_t k = 0; k < compound.nSigmaSys(); ++k) {
    const SigmaSys& s = compound.sigmaSys(k);
    addBond(static_cast<int>(s.firstAtom().index()), static_cast<int>(s.secondAtom().index()),
            static_cast<int>(s.order()));
  }
  for (std::size_t i = 0; i < nCompoundAtoms_; ++i) {
    const int h = implicitHydrogens(compound.atom(i));
    for (int k = 0; k < h; ++k) {
      AtomData hydrogen;
      hydrogen.z = 1;
      hydrogen.parent = static_cast<int>(i);
      atoms_.push_back(hydrogen);
      addBond(static_cast<int>(i), static_cast<int>(atoms_.size() - 1), 1);
    }
  }
  // valence is the sum of bond orders, with added hydrogens included.
  for (AtomData& a : atoms_) {
    for (int b : a.bonds) {
      a.valence += bonds_[b].order;
    }
  }
  // hydrogens counts explicit and implicit hydrogen neighbours alike.
  for (const BondData& b : bonds_) {
    if (atoms_[b.first].z == 1) ++atoms_[b.second].hydrogens;
    if (atoms_[b.second].z == 1) ++atoms_[b.first].hydrogens;
  }
  // This order is required. Aromaticity needs rings_, ringBonds_ and inRing. Conjugation starts
  // from the aromatic bonds, and hybridisation reads the conjugated flags.
  perceiveRings();
  perceiveAromaticity();
  perceiveConjugation();
  perceiveHybridisation();
}

// The bond index is recorded in both atoms' lists, so other(atom) can walk the bond from either
// end.
void ChemGraph::addBond(int a, int b, int order) {
  BondData bond;
  bond.first = a;
  bond.second = b;
  bond.order = order;
  bonds_.push_back(bond);
  atoms_[a].bonds.push_back(static_cast<int>(bonds_.size() - 1));
  atoms_[b].bonds.push_back(static_cast<int>(bonds_.size() - 1));
}

void ChemGraph::perceiveRings() {
  const int n = static_cast<int>(atoms_.size());
  // Ring bonds are the bonds that are no bridges (Tarjan, iterative).
  std::vector<int> disc(n, -1), low(n, 0);
  struct Frame {
    int atom;
    int viaBond;
    std::size_t next;
  };
  int timer = 0;
  std::vector<Frame> stack;
  for (int s = 0; s < n; ++s) {
    if (disc[s] >= 0) continue;
    disc[s] = low[s] = timer++;
    stack.push_back({s, -1, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < atoms_[f.atom].bonds.size()) {
        const int e = atoms_[f.atom].bonds[f.next++];
        // Only the bond used to arrive is skipped, by its index, so going back along it does not
        // count as closing a ring.
        if (e == f.viaBond) continue;
        const int w = bonds_[e].other(f.atom);
        if (disc[w] < 0) {
          disc[w] = low[w] = timer++;
          stack.push_back({w, e, 0});
        } else {
          // A bond back to an atom on the way closes a ring.
          low[f.atom] = std::min(low[f.atom], disc[w]);
          // The bond reaches an atom that is already discovered, so it lies on a cycle.
          bonds_[e].inRing = true;
        }
      } else {
        const Frame done = f;
        stack.pop_back();
        if (!stack.empty()) {
          const int u = stack.back().atom;
          low[u] = std::min(low[u], low[done.atom]);
          // If the child's subtree cannot reach above the parent, the tree bond is a bridge.
          // Example: in a chain, each child's low stays equal to its own disc, which is greater
          // than the parent's, so no chain bond is marked.
          if (low[done.atom] <= disc[u]) bonds_[done.viaBond].inRing = true;
        }
      }
    }
  }
  for (const BondData& b : bonds_) {
    if (b.inRing) atoms_[b.first].inRing = atoms_[b.second].inRing = true;
  }

  // Ring systems: atoms joined by ring bonds.
  std::vector<int> system(n, -1);
  int nSystems = 0;
  // Ring systems are flood-filled over ring bonds only, so two rings joined by a chain fall into
  // separate systems.
  for (int s = 0; s < n; ++s) {
    if (!atoms_[s].inRing || system[s] >= 0) continue;
    std::vector<int> todo{s};
    system[s] = nSystems;
    while (!todo.empty()) {
      const int v = todo.back();
      todo.pop_back();
      for (int e : atoms_[v].bonds) {
        const int w = bonds_[e].other(v);
        if (bonds_[e].inRing && system[w] < 0) {
          system[w] = nSystems;
          todo.push_back(w);
        }
      }
    }
    ++nSystems;
  }

  // Relevant cycles of each system from Horton's candidates (a shortest path
  // from a root to each end of a bond), kept when they are independent of the
  // shorter cycles over GF(2).
  for (int sys = 0; sys < nSystems; ++sys) {
    std::vector<int> members, edges;
    std::vector<int> localEdge(bonds_.size(), -1);
    for (int v = 0; v < n; ++v)
      if (system[v] == sys) members.push_back(v);
    for (std::size_t e = 0; e < bonds_.size(); ++e) {
      if (bonds_[e].inRing && system[bonds_[e].first] == sys) {
        localEdge[e] = static_cast<int>(edges.size());
        edges.push_back(static_cast<int>(e));
      }
    }
    // Each candidate cycle is a bit vector over the system's ring bonds, packed 64 per word and
    // indexed through localEdge.
    const std::size_t words = (edges.size() + 63) / 64;
    struct Candidate {
      std::vector<std::uint64_t> bits;
      std::vector<int> atoms;
    };
    std::vector<Candidate> candidates;
    std::vector<int> dist(n, -1), parentBond(n, -1);
    // Each member atom serves once as the root of a breadth-first tree that uses only this
    // system's ring bonds.
    for (int root : members) {
      for (int v : members) dist[v] = parentBond[v] = -1;
      dist[root] = 0;
      std::vector<int> queue{root};
      for (std::size_t q = 0; q < queue.size(); ++q) {
        const int v = queue[q];
        for (int e : atoms_[v].bonds) {
          if (localEdge[e] < 0) continue;
          const int w = bonds_[e].other(v);
          if (dist[w] < 0) {
            dist[w] = dist[v] + 1;
            parentBond[w] = e;
            queue.push_back(w);
          }
        }
      }
      for (int e : edges) {
        const int x = bonds_[e].first, y = bonds_[e].second;
        // A tree bond closes no cycle from this root.
        if (parentBond[x] == e || parentBond[y] == e) continue;
        // Paths x -> root and y -> root must meet only at the root.
        std::vector<int> px{x}, py{y};
        while (px.back() != root) px.push_back(bonds_[parentBond[px.back()]].other(px.back()));
        while (py.back() != root) py.push_back(bonds_[parentBond[py.back()]].other(py.back()));
        bool disjoint = true;
        // The root itself, the last element of each path, is excluded from the overlap test. Any
        // other shared atom would give a figure eight rather than a simple cycle.
        for (std::size_t i = 0; i + 1 < px.size() && disjoint; ++i) {
          disjoint = std::find(py.begin(), py.end() - 1, px[i]) == py.end() - 1;
        }
        if (!disjoint) continue;
        Candidate c;
        c.bits.assign(words, 0);
        auto set_bit = [&](int bond) {
          const int l = localEdge[bond];
          c.bits[l / 64] |= std::uint64_t{1} << (l % 64);
        };
        set_bit(e);
        for (std::size_t i = 0; i + 1 < px.size(); ++i) set_bit(parentBond[px[i]]);
        for (std::size_t i = 0; i + 1 < py.size(); ++i) set_bit(parentBond[py[i]]);
        // Atoms in ring order: root ... x, y ... (back to the root).
        c.atoms.assign(px.rbegin(), px.rend());
        c.atoms.insert(c.atoms.end(), py.begin(), py.end() - 1);
        candidates.push_back(std::move(c));
      }
    }
    // Candidates are sorted by ring size, then by bits, which gives a fixed order. Equal bit
    // vectors have equal size, so duplicates found from different roots become adjacent for
    // unique.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                       if (a.atoms.size() != b.atoms.size()) return a.atoms.size() < b.atoms.size();
                       return a.bits < b.bits;
                     });
    candidates.erase(
        std::unique(candidates.begin(), candidates.end(),
                    [](const Candidate& a, const Candidate& b) { return a.bits == b.bits; }),
        candidates.end());
    struct BasisVector {
      std::size_t pivot;
      std::vector<std::uint64_t> bits;
    };
    std::vector<BasisVector> basis;
    // This performs GF(2) elimination: each basis vector whose pivot bit is set in v is XORed in.
    // A result of zero means v depends on the vectors already in the basis.
    auto reduce = [&](std::vector<std::uint64_t> v) {
      for (const BasisVector& b : basis) {
        if ((v[b.pivot / 64] >> (b.pivot % 64)) & 1U) {
          for (std::size_t w = 0; w < words; ++w) v[w] ^= b.bits[w];
        }
      }
      return v;
    };
    // This is the cyclomatic number, edges minus atoms plus one, of the connected system. Example:
    // naphthalene has 11 - 10 + 1 = 2.
    const std::size_t cyclomatic = edges.size() - members.size() + 1;
    std::size_t start = 0;
    while (start < candidates.size() && basis.size() < cyclomatic && rings_.size() < kMaxRings) {
      std::size_t end = start;
      while (end < candidates.size() &&
             candidates[end].atoms.size() == candidates[start].atoms.size())
        ++end;
      std::vector<std::size_t> accepted;
      // Each candidate of one size is tested only against strictly smaller cycles, before any of
      // its own size is added. Equal-size rings that depend on one another are all kept. Example:
      // cubane keeps all six four-rings, although its cyclomatic number is 5.
      for (std::size_t k = start; k < end; ++k) {
        const std::vector<std::uint64_t> r = reduce(candidates[k].bits);
        if (std::any_of(r.begin(), r.end(), [](std::uint64_t w) { return w != 0; }))
          accepted.push_back(k);
      }
      for (std::size_t k : accepted) {
        if (rings_.size() >= kMaxRings) break;
        rings_.push_back(candidates[k].atoms);
        std::vector<int> ringBonds;
        for (std::size_t l = 0; l < edges.size(); ++l) {
          if ((candidates[k].bits[l / 64] >> (l % 64)) & 1U) ringBonds.push_back(edges[l]);
        }
        ringBonds_.push_back(std::move(ringBonds));
        // The ring is reduced against everything added so far, same size included. Only an
        // independent remainder enters the basis, pivoted on its lowest set bit, so the loop can
        // stop at the cyclomatic count.
        std::vector<std::uint64_t> r = reduce(candidates[k].bits);
        for (std::size_t l = 0; l < edges.size(); ++l) {
          if ((r[l / 64] >> (l % 64)) & 1U) {
            basis.push_back({l, std::move(r)});
            break;
          }
        }
      }
      start = end;
    }
  }
}

// Atoms here include implicit hydrogens, so degree counts every neighbour.
void ChemGraph::perceiveAromaticity() {
  const int n = static_cast<int>(atoms_.size());
  auto unsaturation = [&](int i) { return atoms_[i].valence - degree(i); };
  // Pi electrons the atom can give, from its usual valence and lone pairs.
  auto count_electrons = [&](int i) {
    const AtomData& a = atoms_[i];
    const int dv = defaultValence(a.z);
    if (dv <= 1 || degree(i) > 3) return -1;
    const int lone = std::max(outerElectrons(a.z) - dv - a.charge, 0);
    // Examples: a pyridine N has 3 - 2 + 2 = 3, a pyrrole N has 3 - 3 + 2 = 2, and a benzene C has
    // 4 - 3 + 0 = 1. A furan O has 2 - 2 + 4 = 4.
    int res = dv - degree(i) + lone;
    if (res > 1 && unsaturation(i) > 1) res = 1;  // a triple bond gives one
    return res;
  };
  auto exocyclic_multiple = [&](int i, int& partner) {
    for (int e : atoms_[i].bonds) {
      if (!bonds_[e].inRing && bonds_[e].order >= 2) {
        partner = bonds_[e].other(i);
        return true;
      }
    }
    return false;
  };
  auto cyclic_multiple = [&](int i) {
    return std::any_of(atoms_[i].bonds.begin(), atoms_[i].bonds.end(),
                       [&](int e) { return bonds_[e].inRing && bonds_[e].order >= 2; });
  };
  // Electronegativity order of the typing rules: more outer electrons, then
  // the lighter element.
  auto more_electronegative = [&](int za, int zb) {
    const int ea = outerElectrons(za), eb = outerElectrons(zb);
    return ea > eb || (ea == eb && za < zb);
  };
  auto donor = [&](int i) {
    const AtomData& a = atoms_[i];
    if (a.z == 0) return Donor::any;
    int nelec = count_electrons(i);
    int partner = -1;
    if (nelec < 0) return Donor::none;
    if (nelec == 0) {
      // An atom with no electrons to give and an exocyclic multiple bond leaves an empty p orbital
      // in the ring.
      if (exocyclic_multiple(i, partner)) return Donor::vacant;
      return cyclic_multiple(i) ? Donor::one : Donor::none;
    }
    if (nelec == 1) {
      if (exocyclic_multiple(i, partner)) {
        // With one electron, an exocyclic multiple bond to a more electronegative partner, as in a
        // ring carbonyl C, takes that electron out of the ring.
        return more_electronegative(atoms_[partner].z, a.z) ? Donor::vacant : Donor::one;
      }
      if (unsaturation(i) > 0) return Donor::one;
      // A saturated atom with one electron counts as vacant only when its charge is +1. Example:
      // the C+ of tropylium gives 4 - 3 + 0 = 1, with unsaturation 0.
      return a.charge == 1 ? Donor::vacant : Donor::none;
    }
    if (exocyclic_multiple(i, partner) && more_electronegative(atoms_[partner].z, a.z)) --nelec;
    // With two or more electrons, parity decides. Pyridine N with 3 gives one, and pyrrole N with
    // 2 or furan O with 4 gives two.
    return nelec % 2 == 1 ? Donor::one : Donor::two;
  };
  auto candidate = [&](int i, Donor d) {
    const AtomData& a = atoms_[i];
    // Elements beyond atomic number 18 are excluded, with the two listed exceptions.
    if (a.z > 18 && a.z != 34 && a.z != 52) return false;
    if (d == Donor::none) return false;
    const int dv = defaultValence(a.z);
    if (dv > 0) {
      const int iso = a.z - a.charge;
      // iso is the element with the same electron count. Example: N+ maps to carbon, so a
      // pyridinium N with valence 4 is allowed. A non-main-group iso has default valence -1 and
      // always fails.
      if (iso < 0 || iso > kMaxAtomicNumber || a.valence > defaultValence(iso)) return false;
    }
    // An atom with unsaturation above 1 and more than one double or triple bond, as in an allene
    // centre, cannot be in an aromatic ring.
    if (unsaturation(i) > 1) {
      int multiple = 0;
      for (int e : a.bonds) multiple += bonds_[e].order == 2 || bonds_[e].order == 3 ? 1 : 0;
      if (multiple > 1) return false;
    }
    return true;
  };

  std::vector<Donor> donors(n, Donor::none);
  std::vector<char> seen(n, 0), isCandidate(n, 0);
  std::vector<std::size_t> ringIds;  // candidate rings
  // Each atom's donor type and candidate flag are computed once and reused for every ring that
  // contains it.
  for (std::size_t r = 0; r < rings_.size(); ++r) {
    bool all = true, allDummy = true;
    for (int i : rings_[r]) {
      if (atoms_[i].z != 0) allDummy = false;
      if (!seen[i]) {
        seen[i] = 1;
        donors[i] = donor(i);
        isCandidate[i] = candidate(i, donors[i]) ? 1 : 0;
      }
      if (!isCandidate[i]) all = false;
    }
    // A ring qualifies only if every atom is a candidate and at least one is not a dummy.
    if (all && !allDummy) ringIds.push_back(r);
  }
  const std::size_t nc = ringIds.size();
  // Candidate rings sharing a bond are neighbours.
  std::vector<std::vector<std::size_t>> neighbours(nc);
  for (std::size_t i = 0; i < nc; ++i) {
    // Large rings keep their candidate status but get no neighbours, so they are tested only
    // alone.
    if (ringBonds_[ringIds[i]].size() > kMaxFusedRingSize) continue;
    for (std::size_t j = i + 1; j < nc; ++j) {
      if (ringBonds_[ringIds[j]].size() > kMaxFusedRingSize) continue;
      const std::vector<int>& a = ringBonds_[ringIds[i]];
      const std::vector<int>& b = ringBonds_[ringIds[j]];
      const bool shared = std::any_of(
          a.begin(), a.end(), [&](int e) { return std::find(b.begin(), b.end(), e) != b.end(); });
      if (shared) {
        neighbours[i].push_back(j);
        neighbours[j].push_back(i);
      }
    }
  }
  std::vector<char> allRingAtoms(n, 0);
  std::size_t nRingAtoms = 0;
  for (std::size_t c = 0; c < nc; ++c) {
    for (int i : rings_[ringIds[c]]) {
      if (!allRingAtoms[i]) {
        allRingAtoms[i] = 1;
        ++nRingAtoms;
      }
    }
  }
  // A vacant or none donor adds 0 electrons, and a dummy widens the range by 0 to 2.
  auto electrons = [](Donor d, int& lo, int& hi) {
    switch (d) {
      case Donor::any:
        lo = 0, hi = 2;
        return;
      case Donor::one:
        lo = hi = 1;
        return;
      case Donor::two:
        lo = hi = 2;
        return;
      default:
        lo = hi = 0;
    }
  };
  std::vector<char> picked(nc, 0);
  for (std::size_t first = 0; first < nc; ++first) {
    if (picked[first]) continue;
    // The fused system of `first`, depth first.
    std::vector<std::size_t> fused;
    std::function<void(std::size_t)> pick = [&](std::size_t r) {
      picked[r] = 1;
      fused.push_back(r);
      for (std::size_t m : neighbours[r])
        if (!picked[m]) pick(m);
    };
    pick(first);
    std::vector<char> done(n, 0);
    std::size_t nDone = 0;
    // Unions are tried from single rings upwards, capped at kMaxFusedRings rings and at
    // kMaxRingUnions tries per fused system.
    const std::size_t limit = std::min(fused.size(), kMaxFusedRings);
    std::size_t unions = 0;
    for (std::size_t size = 1; size <= limit && nDone < nRingAtoms && unions < kMaxRingUnions;
         ++size) {
      std::vector<std::size_t> comb(size);
      std::iota(comb.begin(), comb.end(), 0);
      while (unions++ < kMaxRingUnions) {
        // Is the subset connected?
        bool connected = true;
        if (size > 1) {
          std::vector<char> in(nc, 0), reached(nc, 0);
          for (std::size_t k : comb) in[fused[k]] = 1;
          std::vector<std::size_t> todo{fused[comb[0]]};
          reached[fused[comb[0]]] = 1;
          std::size_t count = 1;
          while (!todo.empty()) {
            const std::size_t r = todo.back();
            todo.pop_back();
            for (std::size_t m : neighbours[r]) {
              if (in[m] && !reached[m]) {
                reached[m] = 1;
                ++count;
                todo.push_back(m);
              }
            }
          }
          // The union is used only if its rings form one bond-sharing group.
          connected = count == size;
        }
        if (connected) {
          std::vector<char> inUnion(n, 0);
          int lo = 0, hi = 0;
          for (std::size_t k : comb) {
            for (int i : rings_[ringIds[fused[k]]]) {
              if (inUnion[i]) continue;
              inUnion[i] = 1;
              int l = 0, h = 0;
              electrons(donors[i], l, h);
              lo += l;
              hi += h;
            }
          }
          bool aromatic = false;
          if (hi >= 6) {
            // The test asks whether some electron count in lo..hi has the form 4n + 2, with n ≥ 1.
            // Example: naphthalene's union gives 10, which passes. Cyclobutadiene gives 4, which
            // fails. hi == 2 accepts three-membered cases such as two "one" donors and one vacant
            // atom.
            for (int e = lo; e <= hi && !aromatic; ++e) aromatic = (e - 2) % 4 == 0;
          } else if (hi == 2) {
            aromatic = true;
          }
          if (aromatic) {
            std::vector<int> bondCount(bonds_.size(), 0);
            for (std::size_t k : comb) {
              for (int i : rings_[ringIds[fused[k]]]) {
                atoms_[i].aromatic = true;
                if (!done[i]) {
                  done[i] = 1;
                  ++nDone;
                }
              }
              for (int e : ringBonds_[ringIds[fused[k]]]) ++bondCount[e];
            }
            // Bonds shared by two rings of the set stay as they are.
            for (std::size_t e = 0; e < bonds_.size(); ++e) {
              // Fusion bonds of a union stay unmarked, although a single ring that passes alone
              // marks all its bonds. Example: in azulene neither ring alone passes (5 and 7), but
              // their union of 10 does. Only the perimeter bonds are marked, while both fusion
              // atoms are marked.
              if (bondCount[e] == 1) bonds_[e].aromatic = true;
            }
          }
        }
        // Next combination of `size` out of fused.size().
        std::size_t k = size;
        while (k > 0 && comb[k - 1] == fused.size() - size + k - 1) --k;
        if (k == 0) break;
        ++comb[k - 1];
        for (std::size_t j = k; j < size; ++j) comb[j] = comb[j - 1] + 1;
      }
    }
  }
}

void ChemGraph::perceiveConjugation() {
  auto count_electrons = [&](int i) {
    const AtomData& a = atoms_[i];
    const int dv = defaultValence(a.z);
    if (dv <= 1 || degree(i) > 3) return -1;
    const int lone = std::max(outerElectrons(a.z) - dv - a.charge, 0);
    int res = dv - degree(i) + lone;
    if (res > 1 && a.valence - degree(i) > 1) res = 1;
    return res;
  };
  // Atoms that can join a conjugated chain: a pi system or a lone pair to
  // give, and (for the heavier elements of groups 15 and 16) no more than one
  // neighbour, so that P and S with their d-orbital chemistry stay out.
  auto joins = [&](int i) {
    const AtomData& a = atoms_[i];
    const int outer = outerElectrons(a.z);
    // Heavier group 15 and 16 elements are kept out, except a group-16 atom with fewer than two
    // neighbours. Thiophene's S is excluded here, but its bonds are already conjugated through
    // aromaticity.
    return (a.z <= 10 || (outer != 5 && outer != 6) || (outer == 6 && degree(i) < 2)) &&
           count_electrons(i) > 0;
  };
  // Aromatic bonds count as conjugated from the start.
  for (BondData& b : bonds_) b.conjugated = b.aromatic;
  for (std::size_t i = 0; i < atoms_.size(); ++i) {
    const int at = static_cast<int>(i);
    if (!joins(at) || degree(at) < 2 || degree(at) > 3) continue;
    for (int b1 : atoms_[i].bonds) {
      if (!bonds_[b1].aromatic && bonds_[b1].order < 2) continue;
      for (int b2 : atoms_[i].bonds) {
        if (b1 == b2) continue;
        const int other = bonds_[b2].other(at);
        if (degree(other) > 3) continue;
        // Example: in an amide, C has C=O as b1. The N of C–N joins with count 3 - 3 + 2 = 2, so
        // both C=O and C–N become conjugated.
        if (joins(other)) bonds_[b1].conjugated = bonds_[b2].conjugated = true;
      }
    }
  }
}

void ChemGraph::perceiveHybridisation() {
  for (std::size_t i = 0; i < atoms_.size(); ++i) {
    AtomData& a = atoms_[i];
    if (a.z == 0) {
      a.hybridisation = Hybridisation::unspecified;
      continue;
    }
    const int deg = degree(i);
    int orbitals = deg;
    if (a.z > 1 && a.z < 89) {
      const int free = outerElectrons(a.z) - (a.valence + a.charge);
      // The count is neighbours plus lone pairs. Example: a methane C gives 4, a carbonyl O gives
      // 1 + (6 - 2) / 2 = 3, and a nitrile N gives 1 + 1 = 2. Hydrogens and elements from 89 use
      // neighbours only.
      orbitals = deg + free / 2;
    }
    switch (orbitals) {
      case 0:
      case 1:
        a.hybridisation = Hybridisation::s;
        break;
      case 2:
        a.hybridisation = Hybridisation::sp;
        break;
      case 3:
        a.hybridisation = Hybridisation::sp2;
        break;
      case 4: {
        // An atom with a lone pair next to a pi system (the second O of O=CO,
        // an amide N) is planar.
        const bool conjugated = std::any_of(a.bonds.begin(), a.bonds.end(),
                                            [&](int e) { return bonds_[e].conjugated; });
        // Four orbitals and at most three neighbours means a lone pair. Next to a conjugated bond
        // the atom becomes sp2, as with the amide N, whose count is 3 + 1 = 4.
        a.hybridisation = deg > 3 || !conjugated ? Hybridisation::sp3 : Hybridisation::sp2;
        break;
      }
      case 5:
        a.hybridisation = Hybridisation::sp3d;
        break;
      case 6:
        a.hybridisation = Hybridisation::sp3d2;
        break;
      default:
        a.hybridisation = Hybridisation::unspecified;
    }
  }
}

}  // namespace Vorel
