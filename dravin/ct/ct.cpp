// Connection-table records: creation, copying, appending, bonds, fragments,
// bond list and electron bookkeeping.
#include "dravin/ct/ct.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

// Keeps the capacity in the first bytes of the header work area. copyCT copies header fields one
// by one and skips this area, so a record keeps its own capacity when another record is copied
// into it.
void set_capacity(_CT* ct, int capacity) {
  std::memcpy(ct->headerWork, &capacity, sizeof capacity);
}

// Allocates at least one int even when n is 0 or negative, so the result can still be released. It
// copies only when n > 0.
int* copy_ints(const int* src, int n) {
  int* dst = static_cast<int*>(Malloc(sizeof(int) * static_cast<std::size_t>(n > 0 ? n : 1)));
  if (n > 0) std::memcpy(dst, src, sizeof(int) * static_cast<std::size_t>(n));
  return dst;
}

// Nulls both pointers after freeing them, so a later copy, append or freeCT on this record does
// not free the same arrays again.
void release_fragments(_CT* ct) {
  std::free(ct->fragmentFirst);
  std::free(ct->fragmentLast);
  ct->fragmentFirst = nullptr;
  ct->fragmentLast = nullptr;
}

// Sum of bond orders to real atoms (pseudo atoms stay out of the bookkeeping).
int bond_order_sum(const _CT* ct, const CTAtom& atom) {
  // Scans all six places instead of stopping at the first 0. Example: orders 2 and 1 to carbons
  // plus a bond to an atom of element 131 sum to 3.
  int sum = 0;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    int nb = atom.nbr[k];
    if (nb == 0) continue;
    if (atomOf(ct, nb).element < kFirstPseudoElement) sum += atom.bondOrder[k];
  }
  return sum;
}

// Atoms outside 1..104 are skipped by deriveFreeElectrons and deriveCharges. These are unknown
// (0), out-of-range and pseudo atoms.
bool is_chemical_element(int element) {
  return element >= 1 && element <= 104;
}

}  // namespace

int capacityOf(const _CT* ct) {
  int capacity;
  std::memcpy(&capacity, ct->headerWork, sizeof capacity);
  return capacity;
}

// A negative capacity is clamped to 0. One more record than the capacity is allocated, so even
// capacity 0 has an atom record.
_CT* newCT(int capacity) {
  if (capacity < 0) capacity = 0;
  auto* ct = static_cast<_CT*>(Calloc(1, sizeof(_CT)));
  ct->atoms = static_cast<CTAtom*>(Calloc(static_cast<std::size_t>(capacity) + 1, sizeof(CTAtom)));
  set_capacity(ct, capacity);
  return ct;
}

// Zeroes only the first nAtoms records. The capacity in headerWork is untouched, so the record can
// be refilled up to the same size.
void clearCT(_CT* ct) {
  std::memset(ct->atoms, 0, sizeof(CTAtom) * static_cast<std::size_t>(ct->nAtoms));
  ct->ident[0] = '\0';
  ct->name[0] = '\0';
  ct->nAtoms = 0;
  ct->nFragments = 0;
  ct->headerWord1 = 0;
  ct->fillHydrogens = 0;
  ct->hybridisationGiven = 0;
  ct->fragmentFirst = nullptr;
  ct->fragmentLast = nullptr;
}

void copyCT(_CT* dst, const _CT* src) {
  // Self-copy must return here: otherwise release_fragments(dst) would free the arrays that are
  // about to be copied from src.
  if (dst == src) return;
  release_fragments(dst);
  dst->nAtoms = src->nAtoms;
  dst->fillHydrogens = src->fillHydrogens;
  std::memcpy(dst->ident, src->ident, sizeof dst->ident);
  std::memcpy(dst->name, src->name, sizeof dst->name);
  dst->hybridisationGiven = src->hybridisationGiven;
  dst->nFragments = src->nFragments;
  // dst->atoms must hold src->nAtoms records. headerWork and headerWords 1, 3 and 4 are not
  // copied.
  if (src->nAtoms > 0) {
    std::memcpy(dst->atoms, src->atoms, sizeof(CTAtom) * static_cast<std::size_t>(src->nAtoms));
  }
  // When src has no fragment arrays, dst keeps the null pointers left by release_fragments.
  if (src->fragmentFirst != nullptr)
    dst->fragmentFirst = copy_ints(src->fragmentFirst, src->nFragments);
  if (src->fragmentLast != nullptr)
    dst->fragmentLast = copy_ints(src->fragmentLast, src->nFragments);
}

_CT* duplicateCT(const _CT* src) {
  // Sized exactly to src->nAtoms, so the copy fills it completely.
  _CT* dst = newCT(src->nAtoms);
  copyCT(dst, src);
  return dst;
}

_CT* subsetCT(const _CT* src, const unsigned char* keep, int* old_number) {
  const int n = src->nAtoms;
  // Maps old 1-based numbers to new ones, with 0 for dropped atoms. Example: n = 4 and keep[1..4]
  // = 1,0,1,1 gives to_new 1→1, 3→2, 4→3 and kept = 3.
  std::vector<int> to_new(static_cast<std::size_t>(n) + 1, 0);
  int kept = 0;
  for (int a = 1; a <= n; ++a) {
    if (keep[a] != 0) to_new[static_cast<std::size_t>(a)] = ++kept;
  }
  _CT* dst = newCT(kept);
  std::memcpy(dst->ident, src->ident, sizeof dst->ident);
  std::memcpy(dst->name, src->name, sizeof dst->name);
  dst->headerWord1 = src->headerWord1;
  dst->fillHydrogens = src->fillHydrogens;
  dst->headerWord3 = src->headerWord3;
  dst->headerWord4 = src->headerWord4;
  dst->hybridisationGiven = src->hybridisationGiven;
  std::vector<char> lost(static_cast<std::size_t>(kept) + 1, 0);
  for (int a = 1; a <= n; ++a) {
    const int k = to_new[static_cast<std::size_t>(a)];
    if (k == 0) continue;
    const CTAtom& from = src->atoms[a - 1];
    CTAtom& atom = dst->atoms[k - 1];
    // The whole record is copied, then the per-neighbour arrays are cleared and refilled
    // compactly. Surviving bonds shift left, so the list still ends at the first 0. Example: old
    // neighbours 2,3 with 2 dropped leave new neighbour 2 in place 0.
    atom = from;
    atom.number = k;
    if (old_number != nullptr) old_number[k] = a;
    int slot = 0;
    for (int p = 0; p < kMaxNeighbours; ++p) {
      atom.nbr[p] = 0;
      atom.bondOrder[p] = 0;
      atom.bondFlags[p] = 0;
      atom.atomWords38_43[p] = 0;
    }
    for (int p = 0; p < kMaxNeighbours && from.nbr[p] != 0; ++p) {
      // A neighbour number outside 1..n counts as dropped, like one with keep 0.
      const int nb =
          from.nbr[p] >= 1 && from.nbr[p] <= n ? to_new[static_cast<std::size_t>(from.nbr[p])] : 0;
      if (nb == 0) {
        lost[static_cast<std::size_t>(k)] = 1;
        continue;
      }
      atom.nbr[slot] = nb;
      atom.bondOrder[slot] = from.bondOrder[p];
      atom.bondFlags[slot] = from.bondFlags[p];
      atom.atomWords38_43[slot] = from.atomWords38_43[p];
      ++slot;
    }
    // Dropped stereo references become 0 and mark the atom as lost, which wipes its parity in the
    // second pass.
    for (int r = 0; r < 6; ++r) {
      const int ref = atom.stereoRefs[r];
      if (ref == 0) continue;
      const int mapped = ref >= 1 && ref <= n ? to_new[static_cast<std::size_t>(ref)] : 0;
      if (mapped == 0) lost[static_cast<std::size_t>(k)] = 1;
      atom.stereoRefs[r] = mapped;
    }
  }
  dst->nAtoms = kept;
  // A second pass is needed because whether a neighbour lost atoms is known only after every kept
  // atom has been remapped. Both ends list the bond, so the cis/trans bits go on both sides.
  for (int k = 1; k <= kept; ++k) {
    CTAtom& atom = dst->atoms[k - 1];
    if (lost[static_cast<std::size_t>(k)] != 0) {
      atom.stereoParity = 0;
      atom.atomFlags &= ~kAtomHigherStereo;
      for (int& ref : atom.stereoRefs) ref = 0;
    }
    for (int p = 0; p < kMaxNeighbours && atom.nbr[p] != 0; ++p) {
      if (lost[static_cast<std::size_t>(k)] != 0 ||
          lost[static_cast<std::size_t>(atom.nbr[p])] != 0) {
        atom.bondFlags[p] &= ~(kBondCis | kBondTrans);
      }
    }
  }
  // The result is always one fragment, even when the kept atoms are disconnected. With kept = 0
  // the range is 1..0.
  dst->nFragments = 1;
  dst->fragmentFirst = static_cast<int*>(Malloc(sizeof(int)));
  dst->fragmentLast = static_cast<int*>(Malloc(sizeof(int)));
  dst->fragmentFirst[0] = 1;
  dst->fragmentLast[0] = kept;
  return dst;
}

void appendCT(_CT* dst, const _CT* src) {
  // For an empty dst, copyCT also duplicates src's fragment arrays.
  if (dst->nAtoms == 0) {
    copyCT(dst, src);
    return;
  }
  // Neighbour numbers are shifted by the old atom count d. Example: with 5 atoms in dst, a src
  // neighbour 2 becomes 7. Stereo references are shifted only on atoms with a parity.
  const int d = dst->nAtoms;
  for (int i = 0; i < src->nAtoms; ++i) {
    CTAtom& atom = dst->atoms[d + i];
    atom = src->atoms[i];
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] != 0) atom.nbr[k] += d;
    }
    if (atom.stereoParity != 0) {
      for (int k = 0; k < 6; ++k) {
        if (atom.stereoRefs[k] != 0) atom.stereoRefs[k] += d;
      }
    }
  }
  dst->nAtoms = d + src->nAtoms;

  // New fragment arrays hold dst's ranges unchanged, then src's ranges shifted by d. The old
  // arrays are released only after they have been read.
  const int n_dst = dst->nFragments;
  const int n_src = src->nFragments;
  const int total = n_dst + n_src;
  int* first =
      static_cast<int*>(Malloc(sizeof(int) * static_cast<std::size_t>(total > 0 ? total : 1)));
  int* last =
      static_cast<int*>(Malloc(sizeof(int) * static_cast<std::size_t>(total > 0 ? total : 1)));
  for (int f = 0; f < n_dst; ++f) {
    first[f] = dst->fragmentFirst[f];
    last[f] = dst->fragmentLast[f];
  }
  for (int f = 0; f < n_src; ++f) {
    first[n_dst + f] = src->fragmentFirst[f] + d;
    last[n_dst + f] = src->fragmentLast[f] + d;
  }
  release_fragments(dst);
  dst->fragmentFirst = first;
  dst->fragmentLast = last;
  dst->nFragments = total;
}

_CT* combineCTs(_CT* a, _CT* b, int free_a, int free_b) {
  // The capacity is the sum of both counts, which appendCT needs. When a is null, b lands in an
  // empty record and takes the copyCT path.
  int capacity = (a != nullptr ? a->nAtoms : 0) + (b != nullptr ? b->nAtoms : 0);
  _CT* result = newCT(capacity);
  if (a != nullptr) copyCT(result, a);
  if (b != nullptr) appendCT(result, b);
  // The inputs are freed only after they have been copied.
  if (free_a && a != nullptr) freeCT(a);
  if (free_b && b != nullptr) freeCT(b);
  return result;
}

void freeCT(_CT* ct) {
  if (ct == nullptr) return;
  std::free(ct->atoms);
  std::free(ct->fragmentFirst);
  std::free(ct->fragmentLast);
  std::free(ct);
}

// The coordinate arrays are left alone here.
void releaseCurrentCT() {
  freeCT(currentCT);
  std::free(ringList);
  std::free(bondList);
  currentCT = nullptr;
  ringList = nullptr;
  bondList = nullptr;
}

// Used when the arrays now belong elsewhere; nothing is freed.
void forgetCurrentCT() {
  currentCT = nullptr;
  ringList = nullptr;
  bondList = nullptr;
}

std::uint32_t bondFlagsOf(const _CT* ct, int i, int j) {
  // i is a 0-based index, but nbr holds 1-based numbers, hence j + 1. Example: i = 0, j = 2 reads
  // the bond from atom 1 to atom 3.
  const CTAtom& atom = ct->atoms[i];
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == j + 1) return atom.bondFlags[k];
  }
  return 0;
}

// Returns the first place that matches.
int neighbourPlace(const _CT* ct, int a, int b) {
  const CTAtom& atom = atomOf(ct, a);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == b) return k;
  }
  return -1;
}

int neighbourCount(const _CT* ct, int n) {
  const CTAtom& atom = atomOf(ct, n);
  int count = 0;
  while (count < kMaxNeighbours && atom.nbr[count] != 0) ++count;
  return count;
}

int addAtom(int element) {
  if (currentCT == nullptr) {
    // Room for a typical molecule at once: a record grown from one atom
    // would be reallocated and copied five times on the way to 40 atoms.
    constexpr int kFirstCapacity = 63;
    currentCT = newCT(kFirstCapacity);
    // The fragment starts as the range 1..0, so the increment below makes it 1..1 for the first
    // atom.
    currentCT->nFragments = 1;
    currentCT->fragmentFirst = static_cast<int*>(Malloc(sizeof(int)));
    currentCT->fragmentLast = static_cast<int*>(Malloc(sizeof(int)));
    currentCT->fragmentFirst[0] = 1;
    currentCT->fragmentLast[0] = 0;
  } else if (currentCT->nAtoms >= capacityOf(currentCT)) {
    // Geometric growth keeps atom-by-atom building linear.
    int capacity = currentCT->nAtoms * 2 + 1;
    _CT* grown = newCT(capacity);
    copyCT(grown, currentCT);
    freeCT(currentCT);
    currentCT = grown;
  }
  _CT* ct = currentCT;
  CTAtom& atom = ct->atoms[ct->nAtoms];
  // Zeroing leaves number at 0 and clears any stale neighbours.
  std::memset(&atom, 0, sizeof atom);
  atom.element = element;
  ++ct->nAtoms;
  if (ct->nFragments > 0 && ct->fragmentLast != nullptr) ++ct->fragmentLast[ct->nFragments - 1];
  return ct->nAtoms;
}

namespace {

// Puts or updates the entry for `other` on atom `a`; false when a is full.
bool set_bond_entry(CTAtom& atom, int other, int order) {
  // An existing entry is updated first, so repeating setBond never makes a duplicate place.
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == other) {
      atom.bondOrder[k] = order;
      return true;
    }
  }
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] == 0) {
      atom.nbr[k] = other;
      atom.bondOrder[k] = order;
      return true;
    }
  }
  return false;
}

}  // namespace

int setBond(int a, int b, int order) {
  if (a == b) return 0;
  if (!set_bond_entry(atomOf(currentCT, a), b, order)) return 0;
  set_bond_entry(atomOf(currentCT, b), a, order);
  return 1;
}

void orBondFlags(int a, int b, std::uint32_t bits) {
  orBondFlagsOneSided(a, b, bits);
  orBondFlagsOneSided(b, a, bits);
}

void orBondFlagsOneSided(int a, int b, std::uint32_t bits) {
  // When a lacks the bond, nothing is changed on a's side.
  int k = neighbourPlace(currentCT, a, b);
  if (k >= 0) atomOf(currentCT, a).bondFlags[k] |= bits;
}

void makeFragments() {
  _CT* ct = currentCT;
  const int n = ct->nAtoms;
  char ident[80];
  char name[80];
  std::memcpy(ident, ct->ident, sizeof ident);
  std::memcpy(name, ct->name, sizeof name);
  // atomWord6 holds the component label, with 0 meaning not yet reached, so it is cleared first.
  for (int i = 0; i < n; ++i) ct->atoms[i].atomWord6 = 0;

  // Components by breadth-first spreading from the lowest unlabelled atom;
  // the result equals the repeated relaxation that labels the same sets.
  int components = 0;
  std::vector<int> queue;
  queue.reserve(static_cast<std::size_t>(n));
  // Components are numbered in the order of their lowest atom. Labelling at push time keeps an
  // atom from entering the queue twice.
  for (int start = 1; start <= n; ++start) {
    if (atomOf(ct, start).atomWord6 != 0) continue;
    ++components;
    atomOf(ct, start).atomWord6 = components;
    queue.assign(1, start);
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const CTAtom& atom = atomOf(ct, queue[q]);
      for (int k = 0; k < kMaxNeighbours; ++k) {
        int nb = atom.nbr[k];
        if (nb == 0 || atomOf(ct, nb).atomWord6 != 0) continue;
        atomOf(ct, nb).atomWord6 = components;
        queue.push_back(nb);
      }
    }
  }

  // No renumbering is needed here. With n = 0 the count is 0 and the range becomes 1..0.
  if (components <= 1) {
    // One fragment already recorded: its one-entry arrays are reused.
    if (ct->nFragments == 1 && ct->fragmentFirst != nullptr && ct->fragmentLast != nullptr) {
      ct->fragmentFirst[0] = 1;
      ct->fragmentLast[0] = n;
      return;
    }
    release_fragments(ct);
    ct->nFragments = 1;
    ct->fragmentFirst = static_cast<int*>(Malloc(sizeof(int)));
    ct->fragmentLast = static_cast<int*>(Malloc(sizeof(int)));
    ct->fragmentFirst[0] = 1;
    ct->fragmentLast[0] = n;
    return;
  }

  // New numbering: component by component, relative order kept. Building the
  // renumbered record directly gives the same result as copying and deleting
  // per component, in linear time.
  std::vector<int> new_number(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> first(static_cast<std::size_t>(components), 0);
  std::vector<int> last(static_cast<std::size_t>(components), 0);
  int next = 0;
  // Example: 4 atoms with bonds 1-3 and 2-4 give components {1,3} and {2,4}. New numbers are 1→1,
  // 3→2, 2→3, 4→4, first = {1,3} and last = {2,4}.
  for (int c = 1; c <= components; ++c) {
    first[static_cast<std::size_t>(c - 1)] = next + 1;
    for (int i = 1; i <= n; ++i) {
      if (atomOf(ct, i).atomWord6 == c) new_number[static_cast<std::size_t>(i)] = ++next;
    }
    last[static_cast<std::size_t>(c - 1)] = next;
  }
  _CT* result = newCT(n);
  copyCT(result, ct);
  for (int i = 1; i <= n; ++i) {
    // Each atom is taken by value from the old record, which is still being read, and written to
    // its new place in result.
    CTAtom atom = atomOf(ct, i);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] != 0) atom.nbr[k] = new_number[static_cast<std::size_t>(atom.nbr[k])];
    }
    if (atom.stereoParity != 0) {
      for (int k = 0; k < 6; ++k) {
        int ref = atom.stereoRefs[k];
        // References outside 1..n are left as they are.
        if (ref > 0 && ref <= n) atom.stereoRefs[k] = new_number[static_cast<std::size_t>(ref)];
      }
    }
    int m = new_number[static_cast<std::size_t>(i)];
    // A number of 0, as left by addAtom, stays 0.
    if (atom.number != 0) atom.number = m;
    result->atoms[m - 1] = atom;
  }
  release_fragments(result);
  result->nFragments = components;
  result->fragmentFirst = copy_ints(first.data(), components);
  result->fragmentLast = copy_ints(last.data(), components);
  std::memcpy(result->ident, ident, sizeof ident);
  std::memcpy(result->name, name, sizeof name);
  // The old record is freed and replaced. bondList and ringList still use the old numbering until
  // they are rebuilt.
  freeCT(ct);
  currentCT = result;
}

void buildBondList() {
  _CT* ct = currentCT;
  int count = 0;
  for (int i = 1; i <= ct->nAtoms; ++i) {
    for (int k = 0; k < kMaxNeighbours; ++k) {
      // Each bond is counted once, from its lower-numbered end.
      if (atomOf(ct, i).nbr[k] > i) ++count;
    }
  }
  std::free(bondList);
  // Three ints, or 12 bytes, per bond plus 40 spare bytes. The bond order is taken from the lower
  // atom's entry.
  bondList = static_cast<int*>(Malloc(static_cast<std::size_t>(count) * 12 + 40));
  int e = 0;
  for (int i = 1; i <= ct->nAtoms; ++i) {
    const CTAtom& atom = atomOf(ct, i);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (atom.nbr[k] > i) {
        bondList[3 * e] = i;
        bondList[3 * e + 1] = atom.nbr[k];
        bondList[3 * e + 2] = atom.bondOrder[k];
        ++e;
      }
    }
  }
  nBonds = count;
}

void deriveFreeElectrons() {
  _CT* ct = currentCT;
  for (int i = 0; i < ct->nAtoms; ++i) {
    CTAtom& atom = ct->atoms[i];
    if (!is_chemical_element(atom.element)) continue;
    // Example: 5 valence electrons, bond sum 3, no hydrogens and charge +1 give 1 free electron.
    // Negative results are clamped to 0, and an odd count sets radical only on flagged atoms.
    int x =
        valenceElectrons(atom.element) - bond_order_sum(ct, atom) - atom.nHydrogens - atom.charge;
    atom.freeElectrons = x >= 0 ? x : 0;
    if (atom.atomFlags & kAtomDeriveRadical) atom.radical = (atom.freeElectrons % 2 != 0) ? 1 : 0;
  }
}

void deriveCharges() {
  _CT* ct = currentCT;
  for (int i = 0; i < ct->nAtoms; ++i) {
    CTAtom& atom = ct->atoms[i];
    if (!is_chemical_element(atom.element) || !(atom.atomFlags & kAtomDeriveCharge)) continue;
    // Example: 6 valence electrons, bond sum 1, no hydrogens and 6 free electrons give charge −1.
    // Radical follows the parity here whether or not kAtomDeriveRadical is set.
    atom.charge = valenceElectrons(atom.element) - (bond_order_sum(ct, atom) + atom.nHydrogens) -
                  atom.freeElectrons;
    atom.radical = (atom.freeElectrons % 2 != 0) ? 1 : 0;
  }
}

void fillHydrogensOf(int n) {
  _CT* ct = currentCT;
  CTAtom& atom = atomOf(ct, n);
  atom.nHydrogens = 0;
  // Pseudo atoms (element 131 and above) keep 0 hydrogens.
  if (atom.element > 130) return;
  const int s = bond_order_sum(ct, atom);
  // Electrons left for hydrogens or lone pairs. An overbonded atom (a < 0) gets none.
  const int a = valenceElectrons(atom.element) - atom.charge - s;
  int x = a;
  if (x < 0) return;
  for (;;) {
    if (x % 2 != 0 && atom.radical == 0) {
      ++atom.nHydrogens;
      --x;
    }
    // t counts lone pairs, bonds, an odd electron and hydrogens. Example with 4 valence electrons
    // and no bonds: x goes 4, 3, 2, 1, 0 as hydrogens are added, and the loop stops at 4 hydrogens
    // with t = 4. With 6 it stops at 2 hydrogens, when t = 4 and x = 4 is even.
    int t = x / 2 + s + x % 2 + atom.nHydrogens;
    if (t > 4 || x < 1) return;
    if (t == 4 && (x % 2 == 0 || atom.radical != 0)) return;
    ++atom.nHydrogens;
    x = a - atom.nHydrogens;
  }
}

}  // namespace Dravin::Implementation
