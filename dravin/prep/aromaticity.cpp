// Aromatic and antiaromatic ring marks from ring membership, geometry types and
// pi-electron counts (Hückel's 4n + 2 rule on single rings, 4n on closed
// conjugated ring systems).
#include <cstdint>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {
namespace {

CTAtom& atom(int n) {
  return atomOf(currentCT, n);
}

void clearBondBits(int a, int b, std::uint32_t bits) {
  const int pa = neighbourPlace(currentCT, a, b);
  const int pb = neighbourPlace(currentCT, b, a);
  if (pa >= 0) atom(a).bondFlags[pa] &= ~bits;
  if (pb >= 0) atom(b).bondFlags[pb] &= ~bits;
}

bool isAromaticBond(int a, int b) {
  return (bond_flags_between(currentCT, a, b) & kBondAromaticBit) != 0;
}

void reportRing(const char* head, const int* members, int size) {
  message("%s", head);
  for (int i = 0; i < size; ++i) message("%d-", members[i]);
  message("\n");
}

bool conjugable(int n) {
  return geometryType[n] == kGeomTrigonal || piElectrons[n] > 0;
}

// Para-quinoid six-rings (two ring double bonds, two exocyclic ones) are not
// aromatic even when the input marked them so.
void unmarkQuinoidRings() {
  for (int r = 1; r <= nRings; ++r) {
    if (ringSize(r) != 6) continue;
    const int* m = ringMembers(r);
    int aromatic = 0;
    int doubles = 0;
    int exocyclic = 0;
    for (int i = 0; i < 6; ++i) {
      const int a = m[i];
      const int b = m[(i + 1) % 6];
      if (isAromaticBond(a, b)) ++aromatic;
      if (bond_order_between(currentCT, a, b) == 2) ++doubles;
      const CTAtom& rec = atom(a);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        if ((rec.bondFlags[k] & kBondRing) == 0 && rec.bondOrder[k] == 2) ++exocyclic;
      }
    }
    if (aromatic != 6 || doubles != 2 || exocyclic != 2) continue;
    if (prepMessages) reportRing("INFORMATION initaro(): Nonaromatic Quinoline ring ", m, 6);
    for (int i = 0; i < 6; ++i) {
      const int a = m[i];
      const int b = m[(i + 1) % 6];
      if (bond_order_between(currentCT, a, b) != 1) continue;
      clearBondBits(a, b, kBondAromaticBit);
      atom(a).atomFlags &= ~kAtomAromaticBit;
      atom(b).atomFlags &= ~kAtomAromaticBit;
    }
  }
}

// One pass over the rings; returns true when a ring became aromatic.
bool markAromaticRings() {
  bool added = false;
  for (int r = 1; r <= nRings; ++r) {
    const int n = ringSize(r);
    const int* m = ringMembers(r);
    bool all_marked = true;
    for (int i = 0; i < n; ++i) {
      if (!isAromaticBond(m[i], m[(i + 1) % n])) all_marked = false;
    }
    if (all_marked) continue;

    // A + D: ring bonds marked aromatic or of order 2, a bond that is both
    // counted once; otherwise a quinoid ring, left with its two marked
    // double bonds, would count four and be made aromatic again.
    int aromatic_or_double = 0;
    int electrons = 0;   // E
    int conjugated = 0;  // P
    for (int i = 0; i < n; ++i) {
      const int a = m[i];
      const int e = atom(a).element;
      if (e != kCarbon && e != kNitrogen && e != kOxygen && e != kSulfur) continue;
      const int b = m[(i + 1) % n];
      if (isAromaticBond(a, b) || bond_order_between(currentCT, a, b) == 2) ++aromatic_or_double;
      electrons += piElectrons[a];
      if (conjugable(a)) ++conjugated;
    }
    const bool aromatic =
        conjugated == n && electrons == 6 &&
        ((n == 5 && aromatic_or_double > 1) || ((n == 6 || n == 7) && aromatic_or_double > 2));
    if (!aromatic) continue;
    if (prepMessages) reportRing("INFORMATION initaro(): Aromatic ring ", m, n);
    for (int i = 0; i < n; ++i) {
      atom(m[i]).atomFlags |= kAtomAromaticBit;
      orBondFlags(m[i], m[(i + 1) % n], kBondAromaticBit);
    }
    added = true;
  }
  return added;
}

// Closed conjugated ring systems with 4n pi electrons (n = 2..4) and at most
// one heteroatom. A system that holds an aromatic ring is left alone: pyrene
// (16 pi electrons) and fluoranthene are benzenoid, not antiaromatic, and
// must keep their pi systems.
void markAntiaromaticSystems() {
  const int n_atoms = currentCT->nAtoms;
  for (int n = 1; n <= n_atoms; ++n) atom(n).atomWord6 = 0;
  int label = 0;
  std::vector<int> members;
  for (int start = 1; start <= n_atoms; ++start) {
    if ((atom(start).atomFlags & kAtomRing) == 0 || atom(start).atomWord6 != 0 ||
        !conjugable(start)) {
      continue;
    }
    ++label;
    atom(start).atomWord6 = label;
    members.assign(1, start);
    int electrons = piElectrons[start];
    int heteroatoms = atom(start).element != kCarbon ? 1 : 0;
    bool open = false;
    for (std::size_t head = 0; head < members.size(); ++head) {
      const CTAtom& rec = atom(members[head]);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        if ((rec.bondFlags[k] & kBondRing) == 0) continue;
        const int b = rec.nbr[k];
        CTAtom& other = atom(b);
        if (other.atomWord6 == label) continue;
        if (other.atomWord6 != 0 || (other.atomFlags & kAtomRing) == 0 || !conjugable(b)) {
          open = true;
          continue;
        }
        other.atomWord6 = label;
        electrons += piElectrons[b];
        if (other.element != kCarbon) ++heteroatoms;
        members.push_back(b);
      }
    }
    if (open || heteroatoms >= 2 || electrons <= 4 || electrons > 16 || electrons % 4 != 0) {
      continue;
    }
    bool benzenoid = false;
    for (int a : members) {
      if ((atom(a).atomFlags & kAtomAromaticBit) != 0) benzenoid = true;
    }
    if (benzenoid) continue;
    if (prepMessages) {
      message("INFORMATION initaro(): Antiaromatic system encountered: %d pi e-\n", electrons);
    }
    for (int a : members) atom(a).atomFlags |= kAtomAntiaromatic;
    for (int a : members) {
      const CTAtom& rec = atom(a);
      for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
        const int b = rec.nbr[k];
        if (b > a && (rec.bondFlags[k] & kBondRing) != 0 && atom(b).atomWord6 == label) {
          orBondFlags(a, b, kBondAntiaromatic);
        }
      }
    }
  }
}

}  // namespace

void initaro() {
  if (ringList == nullptr || nRings == 0) {
    for (int n = 1; n <= currentCT->nAtoms; ++n) atom(n).atomWord6 = 0;
    return;
  }
  unmarkQuinoidRings();
  while (markAromaticRings()) {
  }
  markAntiaromaticSystems();
}

}  // namespace Dravin::Implementation
