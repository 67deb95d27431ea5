// Ring perception: ring sets of small and fused systems, ring marks, the ring
// queries, the path-based fallback and the diagnostic listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;
using dravin_test::MessageCapture;

constexpr int C = 6;
constexpr int N = 7;
constexpr int O = 8;

// ---------------------------------------------------------------------------
// Molecule builders (heavy-atom skeletons; hydrogens do not matter here).

void cyclohexane(CTBuilder& b) {
  int a = b.chain(C, 6);
  b.bond(a, a + 5);
}

void benzene_kekule(CTBuilder& b) {
  int a = b.chain(C, 6);
  b.bond(a, a + 5, 2);
}

void naphthalene(CTBuilder& b) {
  int a = b.chain(C, 10);  // perimeter 1..10
  b.bond(1, 10).bond(1, 6);
  (void)a;
}

void cubane(CTBuilder& b) {
  for (int i = 0; i < 8; ++i) b.atom(C);
  b.ring({1, 2, 3, 4}).ring({5, 6, 7, 8});
  b.bond(1, 5).bond(2, 6).bond(3, 7).bond(4, 8);
}

void two_benzenes(CTBuilder& b) {
  benzene_kekule(b);
  int a = b.chain(C, 6);
  b.bond(a, a + 5, 2);
}

void hexanol(CTBuilder& b) {
  int a = b.chain(C, 6);
  int o = b.atom(O);
  b.bond(a + 5, o);
}

void norbornane(CTBuilder& b) {
  // C1 and C4 bridgeheads; bridges C2-C3, C5-C6 and C7.
  for (int i = 0; i < 7; ++i) b.atom(C);
  b.ring({1, 2, 3, 4, 5, 6}).bond(1, 7).bond(7, 4);
}

void adamantane(CTBuilder& b) {
  // Bridgeheads 1, 3, 5, 7; methylenes 2, 4, 6, 8, 9, 10.
  for (int i = 0; i < 10; ++i) b.atom(C);
  b.bond(1, 2).bond(2, 3).bond(3, 4).bond(4, 5).bond(5, 6).bond(6, 1);
  b.bond(1, 8).bond(8, 7).bond(7, 9).bond(9, 3).bond(7, 10).bond(10, 5);
}

void spirodecane(CTBuilder& b) {
  // Spiro atom 1 shared by a five- and a six-membered ring.
  for (int i = 0; i < 10; ++i) b.atom(C);
  b.ring({1, 2, 3, 4, 5}).ring({1, 6, 7, 8, 9, 10});
}

void indane(CTBuilder& b) {
  // Benzene 1..6 with 1 and 6 fused to the five-ring 1-7-8-9-6; methyl 10 on 3.
  benzene_kekule(b);
  int c7 = b.atom(C), c8 = b.atom(C), c9 = b.atom(C), c10 = b.atom(C);
  b.bond(1, c7).bond(c7, c8).bond(c8, c9).bond(c9, 6).bond(3, c10);
}

void biphenyl(CTBuilder& b) {
  benzene_kekule(b);
  int a = b.chain(C, 6);
  b.bond(a, a + 5, 2).bond(1, a);
}

void bicyclobutane(CTBuilder& b) {
  for (int i = 0; i < 4; ++i) b.atom(C);
  b.ring({1, 2, 3, 4}).bond(1, 3);
}

void azulene(CTBuilder& b) {
  int a = b.chain(C, 10);
  b.bond(a + 9, a).bond(1, 5);  // 5-ring 1..5, 7-ring 1,5..10
}

void steroid_skeleton(CTBuilder& b) {
  // Gonane: three six-rings and a five-ring, fused linearly.
  for (int i = 0; i < 17; ++i) b.atom(C);
  b.ring({1, 2, 3, 4, 5, 10}).ring({5, 6, 7, 8, 9, 10}).ring({8, 9, 11, 12, 13, 14});
  b.bond(13, 15).bond(15, 16).bond(16, 17).bond(17, 14);
}

void macrocycle_with_cyclopropane(CTBuilder& b) {
  // A 24-membered ring with a three-ring fused on bond 1-2: the large ring is
  // needed and longer than the first size limit of the fast finder.
  int a = b.chain(C, 24);
  b.bond(a + 23, a);
  int x = b.atom(C);
  b.bond(1, x).bond(x, 2);
}

void two_large_rings(CTBuilder& b) {
  // Two 18-membered rings sharing bond 1-2.
  int a = b.chain(C, 18);
  b.bond(a + 17, a);
  int first = b.chain(C, 16);
  b.bond(1, first).bond(first + 15, 2);
}

void cyclophane_like(CTBuilder& b) {
  // Two benzene rings bridged on both sides by ethano chains.
  benzene_kekule(b);
  int a = b.chain(C, 6);
  b.bond(a, a + 5, 2);
  int e1 = b.chain(C, 2), e2 = b.chain(C, 2);
  b.bond(1, e1).bond(e1 + 1, a).bond(4, e2).bond(e2 + 1, a + 3);
}

void salt_with_rings(CTBuilder& b) {
  // Pyridinium-like ring, a chloride, and a cyclopentane: three fragments.
  int a = b.chain(C, 5);
  int n = b.atom(N);
  b.bond(a + 4, n).bond(n, a);
  b.atom(17);
  int c = b.chain(C, 5);
  b.bond(c + 4, c);
}

// A ring of `size` atoms (sharing atom `at` when `spiro`, else bonded to it
// when `at` is nonzero) whose second atom carries, through a methylene, and
// whose fourth atom shares (spiro) a ring one atom smaller, down to
// three-membered rings. Ring systems meet at cut atoms in two rings and at
// chain atoms.
void ring_tree_from(CTBuilder& b, int size, int at, bool spiro) {
  std::vector<int> ring;
  if (spiro) {
    const int first = b.chain(C, size - 1);
    b.bond(at, first).bond(first + size - 2, at);
    ring.push_back(at);
    for (int i = 0; i < size - 1; ++i) ring.push_back(first + i);
  } else {
    const int first = b.chain(C, size);
    b.bond(first + size - 1, first);
    if (at != 0) b.bond(at, first);
    for (int i = 0; i < size; ++i) ring.push_back(first + i);
  }
  if (size == 3) return;
  const int linker = b.atom(C);
  b.bond(ring[1], linker);
  ring_tree_from(b, size - 1, linker, false);
  ring_tree_from(b, size - 1, ring[3], true);
}

void ring_tree(CTBuilder& b) {
  ring_tree_from(b, 7, 0, false);
}

// Ring sizes of ring_tree: each ring of n > 3 atoms carries two of n - 1.
std::vector<int> ring_tree_sizes() {
  std::vector<int> sizes;
  for (int n = 3, copies = 16; n <= 7; ++n, copies /= 2) sizes.insert(sizes.end(), copies, n);
  return sizes;
}

void linked_cubanes(CTBuilder& b) {
  // Three cubanes in a row, joined corner to corner by two-carbon chains, and
  // a cyclopropyl on the middle cubane: four-ring ties in every cage.
  int previous_corner = 0;
  for (int k = 0; k < 3; ++k) {
    const int c = b.atom(C) - 1;  // atoms c+1..c+8
    for (int i = 1; i < 8; ++i) b.atom(C);
    b.ring({c + 1, c + 2, c + 3, c + 4})
        .ring({c + 5, c + 6, c + 7, c + 8})
        .bond(c + 1, c + 5)
        .bond(c + 2, c + 6)
        .bond(c + 3, c + 7)
        .bond(c + 4, c + 8);
    if (previous_corner != 0) {
      const int link = b.chain(C, 2);
      b.bond(previous_corner, link).bond(link + 1, c + 1);
    }
    previous_corner = c + 7;
    if (k == 1) {
      const int cp = b.chain(C, 3);
      b.bond(cp + 2, cp).bond(c + 8, cp);
    }
  }
}

struct RingCase {
  const char* name;
  std::function<void(CTBuilder&)> build;
  std::vector<int> sizes;  // expected ring sizes, ascending
};

const RingCase kRingCases[] = {
    {"cyclohexane", cyclohexane, {6}},
    {"naphthalene", naphthalene, {6, 6}},
    {"cubane", cubane, {4, 4, 4, 4, 4}},
    {"two benzenes", two_benzenes, {6, 6}},
    {"hexanol", hexanol, {}},
    {"norbornane", norbornane, {5, 5}},
    {"adamantane", adamantane, {6, 6, 6}},
    {"spiro[4.5]decane", spirodecane, {5, 6}},
    {"indane", indane, {5, 6}},
    {"biphenyl", biphenyl, {6, 6}},
    {"bicyclobutane", bicyclobutane, {3, 3}},
    {"azulene", azulene, {5, 7}},
    {"gonane", steroid_skeleton, {5, 6, 6, 6}},
    {"24-ring with cyclopropane", macrocycle_with_cyclopropane, {3, 24}},
    {"two 18-rings", two_large_rings, {18, 18}},
    {"bridged biphenyl", cyclophane_like, {6, 6, 12}},
    {"salt with rings", salt_with_rings, {5, 6}},
    {"tree of linked and spiro rings", ring_tree, ring_tree_sizes()},
    {"linked cubanes with a spiro cyclopropane",
     linked_cubanes,
     {3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
};

// ---------------------------------------------------------------------------
// Invariant checks.

std::vector<int> ring_sizes() {
  std::vector<int> sizes;
  for (int r = 1; r <= nRings; ++r) sizes.push_back(ringSize(r));
  return sizes;
}

int cyclomatic_number(const _CT* ct) {
  int bonds = 0;
  for (int i = 1; i <= ct->nAtoms; ++i) bonds += neighbourCount(ct, i);
  return bonds / 2 - ct->nAtoms + ct->nFragments;
}

// Every ring is a simple cycle of the CT listed in ring order.
void expect_rings_are_cycles(const _CT* ct) {
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    const int* m = ringMembers(r);
    std::set<int> unique(m, m + size);
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(size)) << "ring " << r << " repeats an atom";
    for (int i = 0; i < size; ++i) {
      EXPECT_GE(neighbourPlace(ct, m[i], m[(i + 1) % size]), 0)
          << "ring " << r << ": " << m[i] << " and " << m[(i + 1) % size] << " not bonded";
    }
  }
}

// Marks sit exactly on ring members and on bonds between consecutive members,
// with the same bond flag on both atoms.
void expect_marks_match_rings(const _CT* ct) {
  std::set<int> ring_atoms;
  std::set<std::pair<int, int>> ring_bonds;
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    const int* m = ringMembers(r);
    for (int i = 0; i < size; ++i) {
      ring_atoms.insert(m[i]);
      int a = m[i], b = m[(i + 1) % size];
      ring_bonds.insert({std::min(a, b), std::max(a, b)});
    }
  }
  for (int i = 1; i <= ct->nAtoms; ++i) {
    const CTAtom& atom = atomOf(ct, i);
    EXPECT_EQ((atom.atomFlags & kAtomRing) != 0, ring_atoms.count(i) == 1) << "atom " << i;
    for (int k = 0; k < kMaxNeighbours && atom.nbr[k] != 0; ++k) {
      const int j = atom.nbr[k];
      const bool marked = (atom.bondFlags[k] & kBondRing) != 0;
      EXPECT_EQ(marked, ring_bonds.count({std::min(i, j), std::max(i, j)}) == 1)
          << "bond " << i << "-" << j;
      EXPECT_EQ(atom.bondFlags[k], atomOf(ct, j).bondFlags[neighbourPlace(ct, j, i)])
          << "bond " << i << "-" << j << " differs between its sides";
    }
  }
}

// ---------------------------------------------------------------------------

TEST(RingPerception, RingSetsOfKnownSystems) {
  for (const RingCase& c : kRingCases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    c.build(b);
    _CT* ct = b.install();
    perceiveRings(1);
    EXPECT_EQ(ring_sizes(), c.sizes);
    EXPECT_EQ(nRings, cyclomatic_number(ct));
    if (nRings == 0) {
      EXPECT_EQ(ringList, nullptr);
    } else {
      ASSERT_NE(ringList, nullptr);
      EXPECT_EQ(ringList[0], nRings);
    }
    expect_rings_are_cycles(ct);
    expect_marks_match_rings(ct);
  }
}

TEST(RingPerception, FallbackAgreesWithFastFinder) {
  for (const RingCase& c : kRingCases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    c.build(b);
    _CT* ct = b.install();
    perceiveRings(1);
    const std::vector<int> fast = ring_sizes();
    MessageCapture capture;
    sssr(1);
    EXPECT_EQ(ring_sizes(), fast);
    EXPECT_EQ(capture.text(), "");
    expect_rings_are_cycles(ct);
  }
}

TEST(RingPerception, FallbackWithoutPruningKeepsEveryFoundRing) {
  // Cubane: the shortest ring through each pair of bonds gives all six faces;
  // pruning drops one that is made of bonds of the others.
  CTBuilder b;
  cubane(b);
  _CT* ct = b.install();
  sssr(0);
  EXPECT_EQ(ring_sizes(), (std::vector<int>{4, 4, 4, 4, 4, 4}));
  expect_rings_are_cycles(ct);
  sssr(1);
  EXPECT_EQ(ring_sizes(), (std::vector<int>{4, 4, 4, 4, 4}));
}

TEST(RingPerception, FallbackOnTetrahedraneAndPropellane) {
  // Small rings sharing bonds in every direction: the fallback finds every
  // face and prunes to the cyclomatic number, as the fast finder does.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> bonds;
    int atoms;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"tetrahedrane", {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}, 4, {3, 3, 3}},
      {"[1.1.1]propellane", {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {1, 5}, {2, 5}}, 5, {3, 3, 3}},
      {"tetrahedrane with a fused ring",
       {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}, {1, 5}, {5, 6}, {6, 2}},
       6,
       {3, 3, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    for (int i = 0; i < c.atoms; ++i) b.atom(C);
    for (const auto& [x, y] : c.bonds) b.bond(x, y);
    _CT* ct = b.install();
    MessageCapture capture;
    perceiveRings(1);
    EXPECT_EQ(ring_sizes(), c.sizes);
    expect_marks_match_rings(ct);
    sssr(1);
    EXPECT_EQ(ring_sizes(), c.sizes);
    expect_rings_are_cycles(ct);
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(RingPerception, InconsistentRingsFallBackAndReportTheCount) {
  // A record that lists a neighbour twice: the doubled bond counts towards the
  // cyclomatic number but closes no ring. The fast finder's two-membered ring
  // fails verification, the fallback finds the one real ring and reports the
  // shortfall (only while the ring-message switch is on).
  CTBuilder b;
  for (int i = 0; i < 3; ++i) b.atom(C);
  b.ring({1, 2, 3});
  _CT* ct = b.install();
  atomOf(ct, 1).nbr[2] = 2;
  atomOf(ct, 1).bondOrder[2] = 1;
  atomOf(ct, 2).nbr[2] = 1;
  atomOf(ct, 2).bondOrder[2] = 1;
  {
    MessageCapture capture;
    perceiveRings(1);
    EXPECT_EQ(capture.text(), "\nWARNING sssr(): Bad ring number found: 1 (SSSR: 2)\n");
    EXPECT_EQ(ring_sizes(), (std::vector<int>{3}));
    EXPECT_TRUE(atomOf(ct, 3).atomFlags & kAtomRing);
  }
  {
    MessageCapture capture;
    ringMessages = 0;
    sssr(1);
    ringMessages = 1;
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(nRings, 1);
  }
}

TEST(RingPerception, FallbackTimingMessageOnlyWhenSwitchedOn) {
  CTBuilder b;
  cyclohexane(b);
  b.install();
  MessageCapture capture;
  sssr(1);
  EXPECT_EQ(capture.text(), "");
  ringTiming = 1;
  sssr(1);
  ringTiming = 0;
  EXPECT_EQ(capture.text(), "INFORMATION sssr(): Elapsed time 0 sec\n");
  resetCTState();
  EXPECT_EQ(ringMessages, 1);
  EXPECT_EQ(ringTiming, 0);
}

TEST(RingPerception, FallbackOnTinyMoleculesFindsNothing) {
  CTBuilder b;
  b.chain(C, 2);
  b.install();
  sssr(1);
  EXPECT_EQ(nRings, 0);
  EXPECT_EQ(ringList, nullptr);
}

TEST(RingPerception, StaleMarksAreCleared) {
  CTBuilder b;
  hexanol(b);
  _CT* ct = b.install();
  atomOf(ct, 2).atomFlags |= kAtomRing;
  orBondFlags(2, 3, kBondRing);
  perceiveRings(1);
  EXPECT_EQ(nRings, 0);
  expect_marks_match_rings(ct);
}

TEST(RingPerception, RepeatedPerceptionGivesTheSameList) {
  CTBuilder b;
  steroid_skeleton(b);
  b.install();
  perceiveRings(1);
  std::vector<int> first(ringList, ringList + 1 + nRings + 23);
  perceiveRings(1);
  std::vector<int> second(ringList, ringList + 1 + nRings + 23);
  EXPECT_EQ(first, second);
}

TEST(RingPerception, AtomWithoutBondsAndEmptyMolecule) {
  CTBuilder b;
  b.atom(C);
  b.install();
  perceiveRings(1);
  EXPECT_EQ(nRings, 0);
  EXPECT_EQ(ringList, nullptr);
  EXPECT_EQ(smallestRingOf(1), 0);
}

TEST(RingPerception, LongLadderHasOneSixRingPerRung) {
  // Linear polyacene of 40 rings: the perimeter and the long rings through
  // several rungs must not be chosen.
  const int rings = 40;
  CTBuilder b;
  const int top = b.chain(C, 2 * rings + 1);
  const int bottom = b.chain(C, 2 * rings + 1);
  for (int i = 0; i <= rings; ++i) b.bond(top + 2 * i, bottom + 2 * i);
  _CT* ct = b.install();
  perceiveRings(1);
  EXPECT_EQ(ring_sizes(), std::vector<int>(rings, 6));
  expect_rings_are_cycles(ct);
  expect_marks_match_rings(ct);
}

TEST(RingPerception, RingOrderAndMemberOrderOfLinkedSystems) {
  // The ring list is consumed by number and each ring by its member order:
  // rings of one size come in the order the first breadth-first search meets
  // them, each starting at the atom where that search entered its ring
  // system. Molecules whose ring systems are met from several sides.
  struct Case {
    const char* smiles;
    std::vector<std::vector<int>> rings;
  };
  const Case cases[] = {
      {"CN1CCC(NC(=O)c2cc(-c3c(O)cc(O)cc3Oc3ccc([N+](=O)[O-])cc3)on2)CC1",
       {{9, 31, 30, 11, 10},
        {5, 32, 33, 2, 3, 4},
        {12, 13, 15, 16, 18, 19},
        {21, 22, 23, 24, 28, 29}}},
      {"C1CC2(CC1)CCC1(CC2)CCC2(CC1)CCCC2",
       {{3, 2, 1, 5, 4}, {13, 19, 18, 17, 16}, {3, 6, 7, 8, 9, 10}, {8, 11, 12, 13, 14, 15}}},
      {"C12C3C4C1C5C2C3C45CCc1ccc(cc1)C1CC2(C1)CC2",
       {{19, 22, 21},
        {1, 6, 5, 4},
        {1, 2, 7, 6},
        {1, 2, 3, 4},
        {4, 5, 8, 3},
        {17, 18, 19, 20},
        {2, 3, 8, 7},
        {11, 12, 13, 14, 15, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    MessageCapture quiet;
    ASSERT_EQ(smilesct(c.smiles), 2);
    resetSmilesState();
    buildBondList();
    perceiveRings(1);
    std::vector<std::vector<int>> rings;
    for (int r = 1; r <= nRings; ++r) {
      const int* m = ringMembers(r);
      rings.emplace_back(m, m + ringSize(r));
    }
    EXPECT_EQ(rings, c.rings);
    releaseCurrentCT();
  }
}

// ---------------------------------------------------------------------------
// Queries.

TEST(RingQueries, SmallestRingOfAtomsInFusedSystem) {
  CTBuilder b;
  indane(b);
  b.install();
  perceiveRings(1);
  struct Case {
    int atom, size;
  };
  const Case cases[] = {
      {1, 5},  {6, 5},           // fusion atoms: the five-ring is the smaller
      {7, 5},  {8, 5},  {9, 5},  // five-ring only
      {2, 6},  {3, 6},  {5, 6},  // six-ring only
      {10, 0},                   // methyl
      {0, 0},  {11, 0},          // out of range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atom);
    EXPECT_EQ(smallestRingOf(c.atom), c.size);
  }
}

TEST(RingQueries, RingSizeOfPaths) {
  CTBuilder b;
  indane(b);  // six-ring 1-2-3-4-5-6, five-ring 1-7-8-9-6, methyl 10 on 3
  b.install();
  perceiveRings(1);
  struct Case {
    int a, b, c, d, size;
  };
  const Case cases[] = {
      {1, 6, 0, 0, 5},  // fusion bond: first ring holding it is the five-ring
      {2, 3, 0, 0, 6},  {2, 3, 4, 0, 6}, {2, 3, 4, 5, 6},
      {7, 8, 9, 6, 5},  {6, 1, 2, 0, 6},  // through the fusion atom into the six-ring
      {7, 1, 2, 0, 0},                    // all ring bonds, but no ring holds 7, 1 and 2
      {3, 10, 0, 0, 0},                   // exocyclic bond
      {10, 3, 4, 0, 0},                   // first atom outside rings
      {2, 4, 0, 0, 0},                    // not bonded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "-" << c.b << "-" << c.c << "-" << c.d);
    EXPECT_EQ(ringSizeOfPath(c.a, c.b, c.c, c.d), c.size);
  }
}

TEST(RingQueries, SmallRingOfAngle) {
  struct Case {
    const char* name;
    int ring_size;
    int expected;
  };
  const Case cases[] = {{"cyclopropane", 3, 3}, {"cyclobutane", 4, 4}, {"cyclopentane", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    int a = b.chain(C, c.ring_size);
    b.bond(a + c.ring_size - 1, a);
    int methyl = b.atom(C);
    b.bond(1, methyl);
    b.install();
    perceiveRings(1);
    // Angle 2-1-n around atom 1 inside the ring.
    EXPECT_EQ(smallRingOfAngle(2, 1, c.ring_size), c.expected);
    // The exocyclic angle never closes a small ring through the methyl.
    EXPECT_EQ(smallRingOfAngle(methyl, 1, 2), 0);
  }
}

TEST(RingQueries, BondInRingAndRingWithThreeAtoms) {
  CTBuilder b;
  indane(b);
  b.install();
  perceiveRings(1);
  EXPECT_TRUE(bondInRing(1, 6));
  EXPECT_TRUE(bondInRing(6, 1));
  EXPECT_TRUE(bondInRing(7, 8));
  EXPECT_FALSE(bondInRing(3, 10));
  EXPECT_FALSE(bondInRing(2, 4));
  const int five = firstRingWith(1, 7, 6);
  ASSERT_NE(five, 0);
  EXPECT_EQ(ringSize(five), 5);
  const int six = firstRingWith(2, 1, 6);
  ASSERT_NE(six, 0);
  EXPECT_EQ(ringSize(six), 6);
  EXPECT_EQ(firstRingWith(7, 1, 2), 0);
  EXPECT_EQ(ringSize(0), 0);
  EXPECT_EQ(ringSize(nRings + 1), 0);
  EXPECT_EQ(ringMembers(nRings + 1), nullptr);
}

TEST(RingListing, WritesTheRingTable) {
  CTBuilder b;
  for (int i = 0; i < 3; ++i) b.atom(C);
  b.ring({1, 2, 3});
  b.install();
  perceiveRings(1);
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  ASSERT_NE(out, nullptr);
  listRings(out);
  std::fclose(out);
  std::string listing(text, length);
  std::free(text);
  const std::string rule(37, '-');
  // The one ring is written from wherever the finder walked it; check the
  // frame exactly and the row's members as a set.
  const std::string head = "\n*** List of rings: ***\n No. size   atoms \n" + rule + "\n  1    3  ";
  ASSERT_EQ(listing.substr(0, head.size()), head);
  const std::string row = listing.substr(head.size(), 9);
  std::vector<std::string> members{row.substr(0, 3), row.substr(3, 3), row.substr(6, 3)};
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{" 1 ", " 2 ", " 3 "}));
  EXPECT_EQ(listing.substr(head.size() + 9), "\n" + rule + "\n");
}

}  // namespace
