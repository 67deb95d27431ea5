// Symmetry classes: a product of primes over atom properties, refined by
// neighbour values (an extended-connectivity scheme in the manner of Morgan,
// J. Chem. Doc. 5 (1965) 107), split by stereo descriptors normalised against
// the neighbours' classes; and the canonical depth-first renumbering.
#include "dravin/prep/symmetry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

// The ascending primes p(0) = 2, p(1) = 3, ...; indexes beyond the table (an
// element code far past the pseudo atoms) use its last prime.
constexpr int kPrimeCount = 512;

constexpr std::array<std::uint32_t, kPrimeCount> make_primes() {
  std::array<std::uint32_t, kPrimeCount> primes{};
  int count = 0;
  for (std::uint32_t candidate = 2; count < kPrimeCount; ++candidate) {
    bool prime = true;
    for (int i = 0;
         i < count &&
         primes[static_cast<std::size_t>(i)] * primes[static_cast<std::size_t>(i)] <= candidate;
         ++i) {
      if (candidate % primes[static_cast<std::size_t>(i)] == 0) {
        prime = false;
        break;
      }
    }
    if (prime) primes[static_cast<std::size_t>(count++)] = candidate;
  }
  return primes;
}

constexpr std::array<std::uint32_t, kPrimeCount> kPrimes = make_primes();

std::uint32_t prime(int index) {
  if (index < 0) index = 0;
  if (index >= kPrimeCount) index = kPrimeCount - 1;
  return kPrimes[static_cast<std::size_t>(index)];
}

// Index of an element among the invariant's element factors: the common
// organic elements first, every other element after them by atomic number.
int element_code(int element) {
  switch (element) {
    case 1:
      return 0;
    case 7:
      return 1;
    case 6:
      return 2;
    case 8:
      return 3;
    case 9:
      return 4;
    case 15:
      return 5;
    case 16:
      return 6;
    case 17:
      return 7;
    case 35:
      return 8;
    case 53:
      return 9;
    default:
      return element + 11;
  }
}

bool is_carbon_or_nitrogen(int element) {
  return element == 6 || element == 7;
}

constexpr int kRefinementRounds = 15;

// Initial invariants (products of primes, wrapping in 32 bits) refined over
// neighbours. `stereo` holds the stereo value of every settled atom (index 0
// unused); atoms not settled carry no stereo factor.
std::vector<std::uint32_t> symmetry_values(const _CT* ct, const std::vector<int>& stereo,
                                           const std::vector<char>& settled) {
  const int n = ct->nAtoms;
  // Smallest ring of every atom in one sweep over the ring list (rings are
  // stored in ascending size, so the first ring holding an atom is smallest).
  std::vector<int> smallest_ring(static_cast<std::size_t>(n) + 1, 0);
  const int* members = ringList != nullptr ? ringList + 1 + nRings : nullptr;
  for (int r = 1; r <= nRings && members != nullptr; ++r) {
    const int size = ringList[r];
    for (int k = 0; k < size; ++k) {
      const int m = members[k];
      if (m >= 1 && m <= n && smallest_ring[static_cast<std::size_t>(m)] == 0) {
        smallest_ring[static_cast<std::size_t>(m)] = size;
      }
    }
    members += size;
  }
  std::vector<std::uint32_t> value(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    const CTAtom& atom = atomOf(ct, i);
    const int implicit = ct->fillHydrogens ? atom.nHydrogens : 0;
    int hydrogens = implicit;
    int connections = implicit;
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int nb = atom.nbr[k];
      if (nb < 1 || nb > n) continue;
      ++connections;
      if (atomOf(ct, nb).element == 1) ++hydrogens;
    }
    std::uint32_t v = 1;
    if (hydrogens >= 0 && hydrogens < 5) v *= prime(hydrogens);
    if (connections < 7) v *= prime(5 + connections);
    if (settled[static_cast<std::size_t>(i)]) v *= prime(18 + stereo[static_cast<std::size_t>(i)]);
    v *= prime(30 + element_code(atom.element));
    if (atom.atomFlags & kAtomRing) {
      const int s = smallest_ring[static_cast<std::size_t>(i)];
      if (s > 0) v *= s <= 9 ? prime(19 + s) : prime(29);
    }
    value[static_cast<std::size_t>(i)] = v;
  }

  // The neighbours of every atom in one flat list (atom i's from start[i]
  // to start[i + 1]), read in every round.
  std::vector<int> start(static_cast<std::size_t>(n) + 2, 0);
  std::vector<int> neighbours;
  neighbours.reserve(static_cast<std::size_t>(n) * 4);
  for (int i = 1; i <= n; ++i) {
    start[static_cast<std::size_t>(i)] = static_cast<int>(neighbours.size());
    const CTAtom& atom = atomOf(ct, i);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int nb = atom.nbr[k];
      if (nb >= 1 && nb <= n) neighbours.push_back(nb);
    }
  }
  start[static_cast<std::size_t>(n) + 1] = static_cast<int>(neighbours.size());

  std::vector<std::uint32_t> next(value.size(), 0);
  std::uint32_t seen[kMaxNeighbours];
  for (int round = 0; round < kRefinementRounds; ++round) {
    for (int i = 1; i <= n; ++i) {
      std::uint32_t v = value[static_cast<std::size_t>(i)] * 2u;
      if (v == 0) v = 1;
      // Each distinct neighbour value enters once.
      int distinct = 0;
      const int end = start[static_cast<std::size_t>(i) + 1];
      for (int p = start[static_cast<std::size_t>(i)]; p < end; ++p) {
        const std::uint32_t w =
            value[static_cast<std::size_t>(neighbours[static_cast<std::size_t>(p)])];
        bool repeated = false;
        for (int q = 0; q < distinct; ++q) repeated = repeated || seen[q] == w;
        if (repeated) continue;
        seen[distinct++] = w;
        v ^= w;
      }
      next[static_cast<std::size_t>(i)] = v;
    }
    value.swap(next);
  }
  return value;
}

// Number of exchanges parity (1 odd, 0 even) of sorting `v` ascending.
int exchange_parity(const std::vector<std::uint32_t>& v) {
  int parity = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    for (std::size_t j = i + 1; j < v.size(); ++j) {
      if (v[j] < v[i]) parity ^= 1;
    }
  }
  return parity;
}

int exchange_parity_int(const std::vector<int>& v) {
  int parity = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    for (std::size_t j = i + 1; j < v.size(); ++j) {
      if (v[j] < v[i]) parity ^= 1;
    }
  }
  return parity;
}

int bond_order_sum(const CTAtom& atom) {
  int sum = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] != 0) sum += atom.bondOrder[k];
  }
  return sum;
}

// A double bond end that can carry a cis/trans descriptor for the ranking:
// carbon or nitrogen, at most three connections and a valence of at most four
// (hydrogens included).
bool stereo_double_bond_end(const _CT* ct, int a) {
  const CTAtom& atom = atomOf(ct, a);
  if (!is_carbon_or_nitrogen(atom.element)) return false;
  return neighbourCount(ct, a) + atom.nHydrogens < 4 && bond_order_sum(atom) + atom.nHydrogens < 5;
}

}  // namespace

void rankAtoms(int withStereo) {
  _CT* ct = currentCT;
  if (ct == nullptr) return;
  const int n = ct->nAtoms;
  std::vector<int> stereo(static_cast<std::size_t>(n) + 1, 0);
  std::vector<char> settled(static_cast<std::size_t>(n) + 1, 0);
  std::vector<std::uint32_t> classes = symmetry_values(ct, stereo, settled);

  if (withStereo) {
    for (int i = 1; i <= n; ++i) {
      const int parity = atomOf(ct, i).stereoParity;
      stereo[static_cast<std::size_t>(i)] = parity >= -3 && parity <= 3 ? parity : 0;
    }
    for (int i = 1; i <= n; ++i) {
      const CTAtom& atom = atomOf(ct, i);
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int j = atom.nbr[k];
        if (j <= i || j > n || atom.bondOrder[k] != 2) continue;
        const std::uint32_t flags = atom.bondFlags[k];
        if (flags & kBondRing) continue;
        if (!stereo_double_bond_end(ct, i) || !stereo_double_bond_end(ct, j)) continue;
        const int delta = (flags & kBondCis) ? 1 : (flags & kBondTrans) ? -1 : 0;
        stereo[static_cast<std::size_t>(i)] += delta;
        stereo[static_cast<std::size_t>(j)] += delta;
      }
    }

    // Settle the descriptors in passes: an atom whose neighbours (less a
    // stereo double-bond partner) all have different classes expresses its
    // descriptor relative to their ascending class order; an atom with equal
    // neighbour classes waits until a later refinement may split them.
    std::vector<int> listed;
    std::vector<std::uint32_t> listed_classes;
    for (;;) {
      bool any = false;
      for (int a = 1; a <= n; ++a) {
        if (stereo[static_cast<std::size_t>(a)] == 0 || settled[static_cast<std::size_t>(a)])
          continue;
        const CTAtom& atom = atomOf(ct, a);
        const bool cn = is_carbon_or_nitrogen(atom.element);
        int partner = 0;
        listed.clear();
        for (int k = 0; k < kMaxNeighbours; ++k) {
          const int nb = atom.nbr[k];
          if (nb < 1 || nb > n) continue;
          if (cn && atom.bondOrder[k] == 2 && stereo[static_cast<std::size_t>(nb)] != 0) {
            if (partner == 0) partner = nb;
            continue;
          }
          listed.push_back(nb);
        }
        std::sort(listed.begin(), listed.end());
        listed_classes.clear();
        for (int nb : listed) listed_classes.push_back(classes[static_cast<std::size_t>(nb)]);
        std::vector<std::uint32_t> sorted = listed_classes;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;
        if (exchange_parity(listed_classes)) {
          stereo[static_cast<std::size_t>(a)] = -stereo[static_cast<std::size_t>(a)];
          if (partner != 0)
            stereo[static_cast<std::size_t>(partner)] = -stereo[static_cast<std::size_t>(partner)];
        }
        settled[static_cast<std::size_t>(a)] = 1;
        any = true;
      }
      if (!any) break;
      classes = symmetry_values(ct, stereo, settled);
    }
  }

  std::vector<std::uint32_t> distinct(classes.begin() + 1, classes.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (int i = 1; i <= n; ++i) {
    CTAtom& atom = atomOf(ct, i);
    const std::uint32_t c = classes[static_cast<std::size_t>(i)];
    atom.atomWord9 = static_cast<int>(c);
    atom.atomWord8 =
        static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), c) - distinct.begin()) +
        1;
  }
}

namespace {

std::uint32_t class_of(const _CT* ct, int a) {
  return static_cast<std::uint32_t>(atomOf(ct, a).atomWord9);
}

// Depth-first visiting order of the atoms first..last, restarted at the
// smallest unvisited class while atoms of the range remain unvisited.
void visit_fragment(const _CT* ct, int first, int last, std::vector<char>& visited,
                    std::vector<int>& out) {
  struct Frame {
    int atom;
    int next;  // index into the sorted neighbour list
    int count;
    int nbrs[kMaxNeighbours];
  };
  std::vector<Frame> stack;
  auto enter = [&](int a) {
    visited[static_cast<std::size_t>(a)] = 1;
    out.push_back(a);
    Frame f{a, 0, 0, {}};
    const CTAtom& atom = atomOf(ct, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int nb = atom.nbr[k];
      if (nb >= 1 && nb <= ct->nAtoms) f.nbrs[f.count++] = nb;
    }
    std::stable_sort(f.nbrs, f.nbrs + f.count,
                     [&](int x, int y) { return class_of(ct, x) < class_of(ct, y); });
    stack.push_back(f);
  };
  for (;;) {
    int start = 0;
    for (int a = first; a <= last; ++a) {
      if (visited[static_cast<std::size_t>(a)]) continue;
      if (start == 0 || class_of(ct, a) < class_of(ct, start)) start = a;
    }
    if (start == 0) return;
    enter(start);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next >= top.count) {
        stack.pop_back();
        continue;
      }
      const int nb = top.nbrs[top.next++];
      if (!visited[static_cast<std::size_t>(nb)]) enter(nb);
    }
  }
}

// Lowest-numbered neighbour of `a` other than `b`, under `number_of` (old to
// new numbers, or identity when null); returns the old atom number, 0 if none.
int lowest_other_neighbour(const CTAtom& atom, int b, const std::vector<int>* number_of) {
  int best = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    const int nb = atom.nbr[k];
    if (nb == 0 || nb == b) continue;
    if (best == 0) {
      best = nb;
      continue;
    }
    const int key_nb = number_of ? (*number_of)[static_cast<std::size_t>(nb)] : nb;
    const int key_best = number_of ? (*number_of)[static_cast<std::size_t>(best)] : best;
    if (key_nb < key_best) best = nb;
  }
  return best;
}

}  // namespace

int canon(int* order) {
  _CT* ct = currentCT;
  if (ct == nullptr) return 0;
  const int n = ct->nAtoms;
  auto identity = [&]() {
    if (order == nullptr) return;
    order[0] = 0;
    for (int i = 1; i <= n; ++i) order[i] = i;
  };
  for (int i = 1; i <= n; ++i) {
    if (std::abs(atomOf(ct, i).stereoParity) > 1) {
      message("WARNING canon(): Canonicalization failed\n");
      identity();
      return 0;
    }
  }

  // Visiting order, fragment by fragment.
  std::vector<char> visited(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> old_of_new{0};
  old_of_new.reserve(static_cast<std::size_t>(n) + 1);
  if (ct->fragmentFirst != nullptr && ct->fragmentLast != nullptr) {
    for (int f = 0; f < ct->nFragments; ++f) {
      const int first = std::max(1, ct->fragmentFirst[f]);
      const int last = std::min(n, ct->fragmentLast[f]);
      visit_fragment(ct, first, last, visited, old_of_new);
    }
  }
  visit_fragment(ct, 1, n, visited, old_of_new);  // atoms outside any fragment range
  std::vector<int> new_of_old(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i)
    new_of_old[static_cast<std::size_t>(old_of_new[static_cast<std::size_t>(i)])] = i;
  auto renumber = [&](int old) {
    return old >= 1 && old <= n ? new_of_old[static_cast<std::size_t>(old)] : old;
  };

  std::vector<CTAtom> atoms(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const int old = old_of_new[static_cast<std::size_t>(i)];
    const CTAtom& src = atomOf(ct, old);
    CTAtom atom = src;
    atom.number = i;
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] != 0) atom.nbr[k] = renumber(atom.nbr[k]);
    }
    if (atom.stereoParity != 0) {
      bool has_refs = false;
      for (int r : atom.stereoRefs) has_refs = has_refs || r != 0;
      std::vector<int> refs;
      if (has_refs) {
        // Explicit reference atoms: translate, sort ascending, count exchanges.
        for (int& r : atom.stereoRefs) {
          if (r == 0) continue;
          r = renumber(r);
          refs.push_back(r);
        }
        std::vector<int> sorted = refs;
        std::sort(sorted.begin(), sorted.end());
        int at = 0;
        for (int& r : atom.stereoRefs) {
          if (r != 0) r = sorted[static_cast<std::size_t>(at++)];
        }
      } else {
        // The parity refers to the neighbours in ascending atom number.
        std::vector<int> old_nbrs;
        for (int k = 0; k < kMaxNeighbours; ++k) {
          if (src.nbr[k] != 0) old_nbrs.push_back(src.nbr[k]);
        }
        std::sort(old_nbrs.begin(), old_nbrs.end());
        for (int nb : old_nbrs) refs.push_back(renumber(nb));
      }
      if (exchange_parity_int(refs)) atom.stereoParity = -atom.stereoParity;
    }
    // Cis/trans bits name the relation of the lowest-numbered neighbours at
    // the two ends; where renumbering changes that neighbour at exactly one
    // end, cis and trans are exchanged.
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const std::uint32_t bits = atom.bondFlags[k] & (kBondCis | kBondTrans);
      if (bits == 0 || bits == (kBondCis | kBondTrans) || src.nbr[k] == 0) continue;
      const int partner = src.nbr[k];
      const CTAtom& other = atomOf(ct, partner);
      const bool here = lowest_other_neighbour(src, partner, nullptr) !=
                        lowest_other_neighbour(src, partner, &new_of_old);
      const bool there = lowest_other_neighbour(other, old, nullptr) !=
                         lowest_other_neighbour(other, old, &new_of_old);
      if (here != there) atom.bondFlags[k] ^= kBondCis | kBondTrans;
    }
    atoms[static_cast<std::size_t>(i - 1)] = atom;
  }
  std::memcpy(ct->atoms, atoms.data(), sizeof(CTAtom) * static_cast<std::size_t>(n));

  auto permute = [&](double* coords, int width) {
    if (coords == nullptr) return;
    std::vector<double> copy(
        coords, coords + static_cast<std::size_t>(width) * static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
      const int old = old_of_new[static_cast<std::size_t>(i)];
      for (int d = 0; d < width; ++d) {
        coords[static_cast<std::size_t>(width * (i - 1) + d)] =
            copy[static_cast<std::size_t>(width * (old - 1) + d)];
      }
    }
  };
  permute(coords3D, 3);
  permute(coords2D, 2);
  if (ringList != nullptr) {
    int total = 0;
    for (int r = 1; r <= nRings; ++r) total += ringList[r];
    int* members = ringList + 1 + nRings;
    for (int i = 0; i < total; ++i) members[i] = renumber(members[i]);
  }
  if (bondList != nullptr) buildBondList();

  if (order != nullptr) {
    for (int i = 0; i <= n; ++i) order[i] = old_of_new[static_cast<std::size_t>(i)];
  }
  return 1;
}

}  // namespace Dravin::Implementation
