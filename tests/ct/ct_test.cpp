// The connection-table record and its operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "dravin/ct/ct.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;

// The bond set of a CT as (lower, higher, order) triples.
std::set<std::tuple<int, int, int>> bond_set(const _CT* ct) {
  // Each bond appears once because only the entry seen from its lower-numbered atom passes nbr[k]
  // > i. Empty slots hold 0 and never pass.
  std::set<std::tuple<int, int, int>> bonds;
  for (int i = 1; i <= ct->nAtoms; ++i) {
    const CTAtom& a = atomOf(ct, i);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (a.nbr[k] > i) bonds.insert({i, a.nbr[k], a.bondOrder[k]});
    }
  }
  return bonds;
}

// Every bond is stored on both atoms with the same order and flags.
void expect_symmetric_bonds(const _CT* ct) {
  for (int i = 1; i <= ct->nAtoms; ++i) {
    const CTAtom& a = atomOf(ct, i);
    // The scan stops at the first 0, since neighbour lists are packed from the front. A negative
    // neighbourPlace means the reverse entry is missing.
    for (int k = 0; k < kMaxNeighbours && a.nbr[k] != 0; ++k) {
      int j = a.nbr[k];
      int back = neighbourPlace(ct, j, i);
      ASSERT_GE(back, 0) << i << "-" << j;
      EXPECT_EQ(atomOf(ct, j).bondOrder[back], a.bondOrder[k]);
      EXPECT_EQ(atomOf(ct, j).bondFlags[back], a.bondFlags[k]);
    }
  }
}

TEST(CTRecord, NewCTIsEmptyWithZeroedAtoms) {
  // newCT(4) reserves room for four atoms but holds none.
  _CT* ct = newCT(4);
  EXPECT_EQ(ct->nAtoms, 0);
  EXPECT_EQ(ct->nFragments, 0);
  EXPECT_EQ(ct->fragmentFirst, nullptr);
  EXPECT_EQ(ct->fragmentLast, nullptr);
  EXPECT_STREQ(ct->ident, "");
  EXPECT_STREQ(ct->name, "");
  EXPECT_EQ(ct->fillHydrogens, 0);
  EXPECT_EQ(ct->hybridisationGiven, 0);
  EXPECT_EQ(capacityOf(ct), 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ct->atoms[i].element, 0);
  freeCT(ct);
  // Freeing null is expected to do nothing.
  freeCT(nullptr);
}

TEST(CTRecord, CopySkipsHeaderWorkButCopiesEverythingElse) {
  CTBuilder b;
  int c = b.chain(6, 3);
  // The chain 1-2-3 plus a 1-3 double bond closes a three-membered ring.
  b.bond(c, c + 2, 2);  // a three-ring with one double bond
  _CT* src = b.install();
  // duplicateCT must copy name, ident and hybridisationGiven, but leave the header scratch fields
  // zero in the copy.
  std::strcpy(src->name, "propene ring");
  std::strcpy(src->ident, "ID-1");
  src->hybridisationGiven = 2;
  src->headerWord1 = 99;
  src->headerWork[100] = 42;

  _CT* dst = duplicateCT(src);
  EXPECT_EQ(dst->nAtoms, 3);
  EXPECT_STREQ(dst->name, "propene ring");
  EXPECT_STREQ(dst->ident, "ID-1");
  EXPECT_EQ(dst->hybridisationGiven, 2);
  EXPECT_EQ(dst->headerWord1, 0);
  EXPECT_EQ(dst->headerWork[100], 0);
  EXPECT_EQ(bond_set(dst), bond_set(src));
  ASSERT_EQ(dst->nFragments, 1);
  // The fragment arrays must be copied into new storage, not shared with the source.
  EXPECT_NE(dst->fragmentFirst, src->fragmentFirst);
  EXPECT_EQ(dst->fragmentLast[0], 3);
  freeCT(dst);
}

TEST(CTRecord, AppendShiftsReferencesOnlyWhereTheyMean) {
  // Source: two atoms, the first a stereo atom with references, the second
  // with stale references but no parity.
  _CT* src = newCT(2);
  // atoms is 0-based: atoms[0] is atom 1. Atom 1 has parity 5 with references to 2 and 1; atom 2
  // has a reference but parity 0.
  src->nAtoms = 2;
  src->nFragments = 1;
  src->fragmentFirst = static_cast<int*>(Calloc(1, sizeof(int)));
  src->fragmentLast = static_cast<int*>(Calloc(1, sizeof(int)));
  src->fragmentFirst[0] = 1;
  src->fragmentLast[0] = 2;
  src->atoms[0] = CTAtom{};
  src->atoms[0].element = 6;
  src->atoms[0].nbr[0] = 2;
  src->atoms[0].bondOrder[0] = 1;
  src->atoms[0].stereoParity = 5;
  src->atoms[0].stereoRefs[0] = 2;
  src->atoms[0].stereoRefs[1] = 1;
  src->atoms[1].element = 8;
  src->atoms[1].nbr[0] = 1;
  src->atoms[1].bondOrder[0] = 1;
  src->atoms[1].stereoRefs[0] = 1;

  // Onto an empty CT: numbering unchanged.
  _CT* empty = newCT(2);
  appendCT(empty, src);
  EXPECT_EQ(empty->atoms[0].nbr[0], 2);
  EXPECT_EQ(empty->atoms[0].stereoRefs[0], 2);
  freeCT(empty);

  // Onto a three-atom CT: shifted by 3.
  _CT* dst = combineCTs(nullptr, src, 0, 0);
  freeCT(dst);
  // A capacity of 5 leaves room for the two appended atoms after the three existing ones.
  _CT* three = newCT(5);
  three->nAtoms = 3;
  three->nFragments = 1;
  three->fragmentFirst = static_cast<int*>(Calloc(1, sizeof(int)));
  three->fragmentLast = static_cast<int*>(Calloc(1, sizeof(int)));
  three->fragmentFirst[0] = 1;
  three->fragmentLast[0] = 3;
  appendCT(three, src);
  EXPECT_EQ(three->nAtoms, 5);
  // Old atom 1's neighbour 2 becomes 2+3=5, and an empty slot must stay 0 rather than become 3.
  EXPECT_EQ(three->atoms[3].nbr[0], 5);
  EXPECT_EQ(three->atoms[3].nbr[1], 0);
  // The references are shifted because the parity is non-zero: 2 becomes 5, 1 becomes 4, and 0
  // stays 0.
  EXPECT_EQ(three->atoms[3].stereoRefs[0], 5);
  EXPECT_EQ(three->atoms[3].stereoRefs[1], 4);
  EXPECT_EQ(three->atoms[3].stereoRefs[2], 0);
  EXPECT_EQ(three->atoms[4].stereoRefs[0], 1) << "no parity, references untouched";
  ASSERT_EQ(three->nFragments, 2);
  // The appended fragment 1..2 becomes 4..5.
  EXPECT_EQ(three->fragmentFirst[1], 4);
  EXPECT_EQ(three->fragmentLast[1], 5);
  freeCT(three);
  freeCT(src);
}

TEST(CTRecord, CombineReleasesOnRequest) {
  CTBuilder b1;
  b1.chain(6, 2);
  _CT* a = b1.install();
  // Each table is detached from the current-CT slot before combining, so the release flags of
  // combineCTs are the only thing that frees it.
  forgetCurrentCT();
  CTBuilder b2;
  b2.chain(8, 3);
  _CT* c = b2.install();
  forgetCurrentCT();
  _CT* both = combineCTs(a, c, 1, 1);  // a and c released here (ASan checks)
  EXPECT_EQ(both->nAtoms, 5);
  EXPECT_EQ(both->nFragments, 2);
  EXPECT_EQ(atomOf(both, 4).element, 8);
  // The oxygen chain's atoms 1..3 become 3..5. Its middle atom, now 4, therefore has neighbours
  // 1+2 and 3+2.
  EXPECT_EQ(atomOf(both, 4).nbr[0], 1 + 2);
  EXPECT_EQ(atomOf(both, 4).nbr[1], 3 + 2);
  freeCT(both);
}

TEST(CTBonds, SetBondHandlesSelfUpdatesAndFullAtoms) {
  CTBuilder b;
  // The centre is atom 1 and the seven fluorines are atoms 2 to 8.
  int centre = b.atom(16);
  for (int i = 0; i < 7; ++i) b.atom(9);
  _CT* ct = b.install(false);
  EXPECT_EQ(setBond(centre, centre, 1), 0);
  // Bonds to atoms 2 to 7 fill all six neighbour places of the centre.
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(setBond(centre, i, 1), 1);
  EXPECT_EQ(neighbourCount(ct, centre), 6);
  // Full neighbour list: no terminating 0, and the seventh bond is refused
  // without touching the other atom.
  EXPECT_EQ(setBond(centre, 8, 1), 0);
  EXPECT_EQ(neighbourCount(ct, 8), 0);
  // Updating an existing bond changes its order on both sides.
  EXPECT_EQ(setBond(7, centre, 2), 1);
  EXPECT_EQ(atomOf(ct, centre).bondOrder[5], 2);
  EXPECT_EQ(atomOf(ct, 7).bondOrder[0], 2);
  // bondFlagsOf takes 0-based atom indices, hence the -1.
  orBondFlags(centre, 7, kBondRing);
  EXPECT_EQ(bondFlagsOf(ct, centre - 1, 7 - 1), kBondRing) << "sixth place is scanned";
  EXPECT_EQ(bondFlagsOf(ct, 7 - 1, centre - 1), kBondRing);
  EXPECT_EQ(bondFlagsOf(ct, centre - 1, 8 - 1), 0u);
  orBondFlagsOneSided(centre, 2, kBondCis);
  // Here the indices are 0 for the centre and 1 for atom 2; the one-sided call set the flag only
  // on the centre's entry.
  EXPECT_EQ(bondFlagsOf(ct, centre - 1, 1), kBondCis);
  EXPECT_EQ(bondFlagsOf(ct, 1, centre - 1), 0u);
}

TEST(CTBonds, OrBondFlagsTriesTheOtherSideWhenOneIsMissing) {
  CTBuilder b;
  b.chain(6, 2);
  _CT* ct = b.install(false);
  // A one-sided entry: atom 2 lists atom 1, atom 1 does not list atom 2.
  atomOf(ct, 1).nbr[0] = 0;
  orBondFlags(1, 2, kBondTrans);
  EXPECT_EQ(atomOf(ct, 2).bondFlags[0], kBondTrans);
}

TEST(CTBuild, AddAtomStartsAFragmentAndGrowsLinearly) {
  // With no current table, addAtom has to create one and start its first fragment.
  releaseCurrentCT();
  EXPECT_EQ(addAtom(6), 1);
  ASSERT_NE(currentCT, nullptr);
  EXPECT_EQ(currentCT->nFragments, 1);
  EXPECT_EQ(currentCT->fragmentFirst[0], 1);
  EXPECT_EQ(currentCT->fragmentLast[0], 1);
  EXPECT_EQ(atomOf(currentCT, 1).number, 0) << "the builder numbers atoms";
  // The table grows one atom at a time, each atom bonded to the one before, and its single
  // fragment's end must keep up.
  for (int i = 2; i <= 5000; ++i) {
    ASSERT_EQ(addAtom(6), i);
    ASSERT_EQ(setBond(i - 1, i, 1), 1);
  }
  EXPECT_EQ(currentCT->fragmentLast[0], 5000);
  // Atom 4999 holds 4998 at place 0 and 5000 at place 1, in the order the bonds were made.
  EXPECT_EQ(atomOf(currentCT, 4999).nbr[1], 5000);
  // Releasing also clears the ring and bond lists.
  releaseCurrentCT();
  EXPECT_EQ(currentCT, nullptr);
  EXPECT_EQ(ringList, nullptr);
  EXPECT_EQ(bondList, nullptr);
}

TEST(CTBuild, MakeFragmentsGroupsComponentsKeepingOrder) {
  // Atoms interleaved from three components: 1-4-7, 2-5, 3-6 (plus a lone 8).
  CTBuilder b;
  for (int e : {6, 7, 8, 6, 7, 8, 6, 17}) b.atom(e);
  b.bond(1, 4).bond(4, 7, 2).bond(2, 5, 3).bond(3, 6);
  _CT* ct = b.install(false);
  std::strcpy(ct->name, "mixture");
  // The parity reference from atom 7 to atom 4 tests renumbering: atoms 1, 4 and 7 become 1, 2 and
  // 3, so the reference on new atom 3 must read 2.
  atomOf(ct, 7).stereoParity = 5;
  atomOf(ct, 7).stereoRefs[0] = 4;
  // makeFragments works on the current table and may replace it, so ct is read again afterwards.
  makeFragments();
  ct = currentCT;
  ASSERT_EQ(ct->nFragments, 4);
  // Components are ordered by their lowest original atom: {1,4,7} become 1..3, {2,5} become 4..5,
  // {3,6} become 6..7, and {8} stays 8.
  const int first[] = {1, 4, 6, 8}, last[] = {3, 5, 7, 8};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(ct->fragmentFirst[f], first[f]);
    EXPECT_EQ(ct->fragmentLast[f], last[f]);
  }
  const int elements[] = {6, 6, 6, 7, 7, 8, 8, 17};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(atomOf(ct, n).element, elements[n - 1]) << n;
  std::set<std::tuple<int, int, int>> expected = {{1, 2, 1}, {2, 3, 2}, {4, 5, 3}, {6, 7, 1}};
  EXPECT_EQ(bond_set(ct), expected);
  EXPECT_EQ(atomOf(ct, 3).stereoRefs[0], 2) << "stereo references follow the renumbering";
  EXPECT_STREQ(ct->name, "mixture");
  expect_symmetric_bonds(ct);
}

TEST(CTBuild, BondListFollowsAtomOrder) {
  CTBuilder b;
  b.chain(6, 3);
  b.bond(1, 3, 2);
  b.install();
  // bondList holds triples of lower atom, higher atom and order, sorted by the first atom and then
  // the second.
  buildBondList();
  ASSERT_EQ(nBonds, 3);
  const int expected[] = {1, 2, 1, 1, 3, 2, 2, 3, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bondList[i], expected[i]);

  CTBuilder empty;
  // An empty table still yields a non-null list with zero bonds.
  empty.install();
  buildBondList();
  EXPECT_EQ(nBonds, 0);
  EXPECT_NE(bondList, nullptr);
}

TEST(ElectronBookkeeping, FreeElectronsNeverNegative) {
  CTBuilder b;
  int o = b.atom(8, 0, 2);  // water: 6 - 0 - 2 = 4
  int n = b.atom(7, 1);     // ammonium-like N+ with 5 bonds: clamped at 0
  // By the same count as water, 5 - 1 - 5 = -1, which must be clamped to 0.
  for (int i = 0; i < 5; ++i) b.bond(n, b.atom(6));
  int r = b.atom(6, 0, 3);  // methyl radical: 4 - 3 = 1, radical derived
  b.flags(r, kAtomDeriveRadical);
  int pseudo = b.atom(131);
  b.bond(o, pseudo);  // a pseudo-atom bond does not count
  _CT* ct = b.install(false);
  // The free electrons are derived on the current table, which install made of ct.
  deriveFreeElectrons();
  EXPECT_EQ(atomOf(ct, o).freeElectrons, 4);
  EXPECT_EQ(atomOf(ct, n).freeElectrons, 0);
  EXPECT_EQ(atomOf(ct, r).freeElectrons, 1);
  EXPECT_EQ(atomOf(ct, r).radical, 1);
  EXPECT_EQ(atomOf(ct, pseudo).freeElectrons, 0);
}

TEST(ElectronBookkeeping, ChargesFromFreeElectronsOnFlaggedAtoms) {
  CTBuilder b;
  int n = b.atom(7);  // four bonds, no lone pair -> +1
  for (int i = 0; i < 4; ++i) b.bond(n, b.atom(6, 0, 3));
  int o = b.atom(8);  // one bond, three pairs -> -1
  // Atom 2 is the first methyl carbon bonded to the nitrogen.
  b.bond(o, 2);
  b.freeElectrons(o, 6);
  b.flags(n, kAtomDeriveCharge).flags(o, kAtomDeriveCharge);
  // This oxygen lacks kAtomDeriveCharge, so its charge must stay 0.
  int unflagged = b.atom(8, 0, 0);
  _CT* ct = b.install(false);
  deriveCharges();
  EXPECT_EQ(atomOf(ct, n).charge, 1);
  EXPECT_EQ(atomOf(ct, o).charge, -1);
  // An even count of free electrons leaves no radical.
  EXPECT_EQ(atomOf(ct, o).radical, 0);
  EXPECT_EQ(atomOf(ct, unflagged).charge, 0);
}

TEST(ElectronBookkeeping, OctetRuleHydrogens) {
  struct Case {
    const char* what;
    int element, charge, radical, bonds, expected;
  } cases[] = {
      {"methane", 6, 0, 0, 0, 4},
      {"methyl cation", 6, 1, 0, 0, 3},
      {"methyl anion", 6, -1, 0, 0, 3},
      {"methyl radical", 6, 0, 1, 0, 3},
      {"ammonia", 7, 0, 0, 0, 3},
      {"ammonium", 7, 1, 0, 0, 4},
      {"water", 8, 0, 0, 0, 2},
      {"hydroxide", 8, -1, 0, 0, 1},
      {"hydrogen sulfide", 16, 0, 0, 0, 2},
      {"borane", 5, 0, 0, 0, 3},
      {"hydrogen fluoride", 9, 0, 0, 0, 1},
      {"ethane carbon", 6, 0, 0, 1, 3},
      {"neutral carbon with 5 bonds", 6, 0, 0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTBuilder b;
    int a = b.atom(c.element, c.charge);
    for (int i = 0; i < c.bonds; ++i) b.bond(a, b.atom(6));
    _CT* ct = b.install(false);
    // The radical is set after install, and the hydrogen count is preset to 9 to show that
    // fillHydrogensOf overwrites it rather than keeping it.
    atomOf(ct, a).radical = c.radical;
    atomOf(ct, a).nHydrogens = 9;
    fillHydrogensOf(a);
    EXPECT_EQ(atomOf(ct, a).nHydrogens, c.expected);
  }
}

}  // namespace

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;

TEST(CompleteCT, FillsHydrogensAndRingsThenRestoresTheCurrentCT) {
  // Phenol drawn as a Kekule ring with implicit hydrogens to complete.
  CTBuilder phenol;
  // The six-carbon chain plus closing bond c-(c+5) makes a ring with c=c+1 double.
  int c = phenol.chain(6, 6);
  phenol.bond(c, c + 5).bond(c, c + 1, 2);
  int o = phenol.atom(8);
  phenol.bond(c, o);
  _CT* ct = phenol.install();
  // Orders are edited directly on both atoms of each bond so the two entries stay equal. Place 1
  // of c+2 is its bond to c+3, since place 0 holds c+1.
  atomOf(ct, c + 2).bondOrder[1] = 2;  // c+2=c+3 double
  atomOf(ct, c + 3).bondOrder[0] = 2;
  atomOf(ct, c + 4).bondOrder[1] = 2;  // c+4=c+5 double
  atomOf(ct, c + 5).bondOrder[0] = 2;
  ct->fillHydrogens = 1;
  forgetCurrentCT();

  CTBuilder other;
  other.atom(6);
  // Another table is made current, and completeCT must leave it current when done.
  _CT* current = other.install();
  EXPECT_EQ(completeCT(ct), 0);
  EXPECT_EQ(currentCT, current);

  // c carries the OH and has no hydrogen; each of the five other ring carbons has one.
  EXPECT_EQ(atomOf(ct, c).nHydrogens, 0);
  for (int n = c + 1; n <= c + 5; ++n) EXPECT_EQ(atomOf(ct, n).nHydrogens, 1) << n;
  EXPECT_EQ(atomOf(ct, o).nHydrogens, 1);
  // Oxygen's 6 electrons minus 1 bond and 1 hydrogen leave 4.
  EXPECT_EQ(atomOf(ct, o).freeElectrons, 4);
  EXPECT_NE(atomOf(ct, c).atomFlags & kAtomRing, 0u);
  EXPECT_EQ(atomOf(ct, o).atomFlags & kAtomRing, 0u);
  freeCT(ct);
}

TEST(CompleteCT, WithoutHydrogenFillingDerivesFlaggedCharges) {
  CTBuilder b;
  int n = b.atom(7);
  for (int i = 0; i < 4; ++i) b.bond(n, b.atom(6));
  b.flags(n, kAtomDeriveCharge);
  _CT* ct = b.install();
  atomOf(ct, n).nHydrogens = 2;  // completion clears given implicit hydrogens
  forgetCurrentCT();
  completeCT(ct);
  EXPECT_EQ(atomOf(ct, n).nHydrogens, 0);
  // Four bonds and no lone pair give +1 once the given hydrogens are cleared.
  EXPECT_EQ(atomOf(ct, n).charge, 1);
  EXPECT_EQ(atomOf(ct, 2).nHydrogens, 0) << "no filling when fillHydrogens is 0";
  freeCT(ct);
}

}  // namespace

// A subset keeps the chosen atoms in order with their bonds among them; an
// atom that lost a neighbour loses its parity and its cis/trans marks, since
// both referred to the lost neighbour.
TEST(CTRecord, SubsetKeepsMarkedAtoms) {
  CTBuilder b;
  // 1 C(2) ring atom with parity; 2..4 ring; 5 exocyclic C=C 6 with a mark.
  const int c1 = b.chain(6, 4);
  b.ring({c1, c1 + 1, c1 + 2, c1 + 3});
  const int c5 = b.atom(6);
  const int c6 = b.atom(6);
  const int c7 = b.atom(6);
  // Bond 5=6 is made double and flagged cis, and bond 6-7 hangs off it.
  b.bond(c1, c5).bond(c5, c6, 2, kBondCis).bond(c6, c7);
  _CT* src = b.install();
  src->atoms[c1 - 1].stereoParity = 1;
  src->atoms[c6 - 1].stereoParity = -1;

  // keep is indexed by atom number, with slot 0 unused. Atoms 2 and 7 are dropped and atom 3 is
  // kept explicitly.
  std::vector<unsigned char> keep(static_cast<std::size_t>(src->nAtoms) + 1, 1);
  keep[static_cast<std::size_t>(c7)] = 0;
  keep[static_cast<std::size_t>(c1 + 1)] = 0;
  keep[static_cast<std::size_t>(c1 + 2)] = 1;
  // old receives, for each new atom number, the atom's old number.
  std::vector<int> old(static_cast<std::size_t>(src->nAtoms) + 1, 0);
  _CT* sub = subsetCT(src, keep.data(), old.data());
  ASSERT_EQ(sub->nAtoms, 5);
  // The kept atoms 1, 3, 4, 5 and 6 become 1 to 5.
  EXPECT_EQ(old[1], c1);
  EXPECT_EQ(old[2], c1 + 2);
  EXPECT_EQ(old[5], c6);
  expect_symmetric_bonds(sub);
  for (int k = 1; k <= sub->nAtoms; ++k) EXPECT_EQ(atomOf(sub, k).number, k);
  EXPECT_EQ(atomOf(sub, 1).stereoParity, 0) << "atom 1 lost ring neighbour 2";
  EXPECT_EQ(atomOf(sub, 5).stereoParity, 0);
  // New atoms 4 and 5 are old 5 and 6, the cis double bond. Old 5 kept both its neighbours, yet
  // its mark is cleared because the other end lost atom 7.
  const int place = neighbourPlace(sub, 4, 5);
  ASSERT_GE(place, 0);
  EXPECT_EQ(atomOf(sub, 4).bondFlags[place] & kBondCis, 0u);
  ASSERT_EQ(sub->nFragments, 1);
  // The remaining atoms still form one component: 3-4 and 4-1 from the ring, then 1-5 and 5=6.
  EXPECT_EQ(sub->fragmentLast[0], 5);
  freeCT(sub);
}
