// Symmetry classes, ranks and the canonical renumbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/prep/symmetry.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;
using dravin_test::MessageCapture;

constexpr int H = 1;
constexpr int C = 6;
constexpr int N = 7;
constexpr int O = 8;
constexpr int Cl = 17;
constexpr int Br = 35;
constexpr int F = 9;

struct Molecule {
  std::vector<int> elements;
  std::vector<std::array<int, 3>> bonds;  // a, b, order
  std::vector<int> hydrogens;             // implicit hydrogens per atom (may be empty)
};

_CT* install(CTBuilder& b, const Molecule& m) {
  for (std::size_t i = 0; i < m.elements.size(); ++i) {
    b.atom(m.elements[i], 0, m.hydrogens.empty() ? 0 : m.hydrogens[i]);
  }
  for (const auto& bond : m.bonds) b.bond(bond[0], bond[1], bond[2]);
  b.fillHydrogens(1);
  _CT* ct = b.install();
  buildBondList();
  perceiveRings(1);
  return ct;
}

Molecule isobutane() {
  return {{C, C, C, C}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}}, {1, 3, 3, 3}};
}
Molecule benzene() {
  return {{C, C, C, C, C, C},
          {{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}},
          {1, 1, 1, 1, 1, 1}};
}
Molecule toluene() {
  Molecule m = benzene();
  m.elements.push_back(C);
  m.bonds.push_back({1, 7, 1});
  m.hydrogens = {0, 1, 1, 1, 1, 1, 3};
  return m;
}
Molecule naphthalene() {
  return {{C, C, C, C, C, C, C, C, C, C},
          {{1, 2, 2},
           {2, 3, 1},
           {3, 4, 2},
           {4, 5, 1},
           {5, 6, 2},
           {6, 1, 1},
           {6, 7, 1},
           {7, 8, 2},
           {8, 9, 1},
           {9, 10, 2},
           {10, 5, 1}},
          {1, 1, 1, 1, 0, 0, 1, 1, 1, 1}};
}
Molecule ethanol() {
  return {{C, C, O}, {{1, 2, 1}, {2, 3, 1}}, {3, 2, 1}};
}
Molecule methane_explicit() {
  return {{C, H, H, H, H}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}, {}};
}
Molecule cyclohexanol() {
  return {{C, C, C, C, C, C, O},
          {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 1, 1}, {1, 7, 1}},
          {1, 2, 2, 2, 2, 2, 1}};
}
Molecule methylcyclopropane_vs_butene() {
  // Two fragments with the same formula: 1-butene-like chain and a
  // methylcyclopropane; ring factors keep the ring CH2 groups apart from the
  // chain ones.
  return {{C, C, C, C, C, C, C, C},
          {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {5, 6, 1}, {6, 7, 1}, {7, 5, 1}, {5, 8, 1}},
          {3, 2, 2, 3, 1, 2, 2, 3}};
}

// Checks that atoms share a class exactly when they are in the same group.
void expect_partition(const _CT* ct, const std::vector<std::vector<int>>& groups) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t h = 0; h < groups.size(); ++h) {
      for (int a : groups[g]) {
        for (int b : groups[h]) {
          if (a == b) continue;
          const bool same = atomOf(ct, a).atomWord9 == atomOf(ct, b).atomWord9;
          EXPECT_EQ(same, g == h) << "atoms " << a << " and " << b;
          EXPECT_EQ(atomOf(ct, a).atomWord8 == atomOf(ct, b).atomWord8, g == h)
              << "ranks of atoms " << a << " and " << b;
        }
      }
    }
  }
}

// Ranks are dense, start at 1 and follow the classes in ascending order.
void expect_ranks_follow_classes(const _CT* ct) {
  std::set<unsigned> classes;
  for (int i = 1; i <= ct->nAtoms; ++i)
    classes.insert(static_cast<unsigned>(atomOf(ct, i).atomWord9));
  std::vector<unsigned> sorted(classes.begin(), classes.end());
  for (int i = 1; i <= ct->nAtoms; ++i) {
    const unsigned c = static_cast<unsigned>(atomOf(ct, i).atomWord9);
    const int expected =
        static_cast<int>(std::find(sorted.begin(), sorted.end(), c) - sorted.begin()) + 1;
    EXPECT_EQ(atomOf(ct, i).atomWord8, expected) << "atom " << i;
  }
}

struct PartitionCase {
  const char* name;
  Molecule (*molecule)();
  std::vector<std::vector<int>> groups;
};

const PartitionCase kPartitionCases[] = {
    {"isobutane", isobutane, {{1}, {2, 3, 4}}},
    {"benzene", benzene, {{1, 2, 3, 4, 5, 6}}},
    {"toluene", toluene, {{1}, {2, 6}, {3, 5}, {4}, {7}}},
    {"naphthalene", naphthalene, {{1, 4, 7, 10}, {2, 3, 8, 9}, {5, 6}}},
    {"ethanol", ethanol, {{1}, {2}, {3}}},
    {"methane with explicit hydrogens", methane_explicit, {{1}, {2, 3, 4, 5}}},
    {"cyclohexanol", cyclohexanol, {{1}, {2, 6}, {3, 5}, {4}, {7}}},
    {"butane and methylcyclopropane",
     methylcyclopropane_vs_butene,
     {{1, 4}, {2, 3}, {5}, {6, 7}, {8}}},
};

TEST(RankAtoms, EquivalentAtomsShareClassAndRank) {
  for (const PartitionCase& c : kPartitionCases) {
    SCOPED_TRACE(c.name);
    for (int with_stereo : {0, 1}) {
      SCOPED_TRACE(with_stereo);
      CTBuilder b;
      _CT* ct = install(b, c.molecule());
      rankAtoms(with_stereo);
      expect_partition(ct, c.groups);
      expect_ranks_follow_classes(ct);
    }
  }
}

TEST(RankAtoms, ImplicitHydrogensCountOnlyWhenTheyAreToBeFilled) {
  // Propane with a hydrogen count on one end only: with fillHydrogens the ends
  // differ, without it the counts are ignored and the ends are equivalent.
  for (int fill : {0, 1}) {
    SCOPED_TRACE(fill);
    CTBuilder b;
    b.chain(C, 3);
    b.hydrogens(1, 3).fillHydrogens(fill);
    _CT* ct = b.install();
    perceiveRings(1);
    rankAtoms(0);
    EXPECT_EQ(atomOf(ct, 1).atomWord9 == atomOf(ct, 3).atomWord9, fill == 0);
  }
}

// 2,4-pentanediol: C1-C2(O6)-C3-C4(O7)-C5. C2 and C4 are constitutionally
// equivalent; with parities referring to ascending neighbour numbers, equal
// configurations of the two centres (the chiral pair) have opposite parities
// here, the meso form equal ones.
TEST(RankAtoms, TetrahedralDescriptorsSplitOnlyWhenTheyDiffer) {
  struct Case {
    const char* name;
    int parity2, parity4, with_stereo;
    bool centres_equal;
  };
  const Case cases[] = {
      {"no descriptors", 0, 0, 1, true},       {"chiral (R,R)", 1, -1, 1, true},
      {"chiral (S,S)", -1, 1, 1, true},        {"meso", 1, 1, 1, false},
      {"meso, stereo ignored", 1, 1, 0, true}, {"one centre only", 1, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    b.chain(C, 5);
    int o6 = b.atom(O), o7 = b.atom(O);
    b.bond(2, o6).bond(4, o7);
    b.hydrogens(1, 3).hydrogens(2, 1).hydrogens(3, 2).hydrogens(4, 1).hydrogens(5, 3);
    b.hydrogens(o6, 1).hydrogens(o7, 1).fillHydrogens(1);
    _CT* ct = b.install();
    perceiveRings(1);
    atomOf(ct, 2).stereoParity = c.parity2;
    atomOf(ct, 4).stereoParity = c.parity4;
    rankAtoms(c.with_stereo);
    EXPECT_EQ(atomOf(ct, 2).atomWord9 == atomOf(ct, 4).atomWord9, c.centres_equal);
    EXPECT_EQ(atomOf(ct, 1).atomWord9 == atomOf(ct, 5).atomWord9, c.centres_equal);
    EXPECT_EQ(atomOf(ct, 6).atomWord9 == atomOf(ct, 7).atomWord9, c.centres_equal);
    EXPECT_NE(atomOf(ct, 3).atomWord9, atomOf(ct, 2).atomWord9);
    expect_ranks_follow_classes(ct);
  }
}

// Pentane-2,3,4-triol C1-C2(O6)-C3(O7)-C4(O8)-C5: C3 sees two constitutionally
// equal neighbours. When the outer centres have unlike configurations (equal
// parities here, as for 2,4-pentanediol), they settle first and split C2 from
// C4; C3 settles in a later pass and its descriptor counts (pseudo-asymmetric
// centre). With like configurations C2 and C4 stay equivalent and C3 never
// settles, so its descriptor has no effect.
TEST(RankAtoms, LaterPassSettlesPseudoAsymmetricCentre) {
  struct Case {
    const char* name;
    int parity2, parity4;
    bool centre_descriptor_counts;
  };
  const Case cases[] = {
      {"unlike outer centres", 1, 1, true},
      {"like outer centres", 1, -1, false},
      {"no outer descriptors", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> centre_class;
    for (int parity3 : {1, -1}) {
      CTBuilder b;
      b.chain(C, 5);
      int o6 = b.atom(O), o7 = b.atom(O), o8 = b.atom(O);
      b.bond(2, o6).bond(3, o7).bond(4, o8);
      b.hydrogens(1, 3).hydrogens(2, 1).hydrogens(3, 1).hydrogens(4, 1).hydrogens(5, 3);
      b.hydrogens(o6, 1).hydrogens(o7, 1).hydrogens(o8, 1).fillHydrogens(1);
      _CT* ct = b.install();
      perceiveRings(1);
      atomOf(ct, 2).stereoParity = c.parity2;
      atomOf(ct, 3).stereoParity = parity3;
      atomOf(ct, 4).stereoParity = c.parity4;
      rankAtoms(1);
      centre_class.push_back(atomOf(ct, 3).atomWord9);
      EXPECT_EQ(atomOf(ct, 2).atomWord9 != atomOf(ct, 4).atomWord9, c.centre_descriptor_counts);
    }
    EXPECT_EQ(centre_class[0] != centre_class[1], c.centre_descriptor_counts);
  }
}

TEST(RankAtoms, DescriptorOnAnAtomWithEquivalentNeighboursIsIgnored) {
  // 2-propanol with a parity on C2: its methyls are equivalent, the atom never
  // settles and the classes equal those without stereo.
  CTBuilder b;
  b.chain(C, 3);
  int o = b.atom(O);
  b.bond(2, o).hydrogens(1, 3).hydrogens(2, 1).hydrogens(3, 3).hydrogens(o, 1).fillHydrogens(1);
  _CT* ct = b.install();
  perceiveRings(1);
  rankAtoms(0);
  std::vector<int> plain;
  for (int i = 1; i <= 4; ++i) plain.push_back(atomOf(ct, i).atomWord9);
  atomOf(ct, 2).stereoParity = -1;
  rankAtoms(1);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(atomOf(ct, i).atomWord9, plain[static_cast<std::size_t>(i - 1)]);
}

// Hexa-2,4-diene C1-C2=C3-C4=C5-C6: the descriptors of both double bonds name
// C1/C4 and C3/C6 as reference atoms.
TEST(RankAtoms, CisTransDescriptorsSplitUnequalHalves) {
  struct Case {
    const char* name;
    unsigned bond23, bond45;
    bool ends_equal;
  };
  const Case cases[] = {
      {"E,E", kBondTrans, kBondTrans, true}, {"Z,Z", kBondCis, kBondCis, true},
      {"E,Z", kBondTrans, kBondCis, false},  {"E, unspecified", kBondTrans, 0, false},
      {"no descriptors", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    b.chain(C, 6);
    b.bond(2, 3, 2, c.bond23).bond(4, 5, 2, c.bond45);
    b.hydrogens(1, 3).hydrogens(2, 1).hydrogens(3, 1).hydrogens(4, 1).hydrogens(5, 1).hydrogens(6,
                                                                                                3);
    b.fillHydrogens(1);
    _CT* ct = b.install();
    perceiveRings(1);
    rankAtoms(1);
    EXPECT_EQ(atomOf(ct, 1).atomWord9 == atomOf(ct, 6).atomWord9, c.ends_equal);
    EXPECT_EQ(atomOf(ct, 2).atomWord9 == atomOf(ct, 5).atomWord9, c.ends_equal);
  }
}

TEST(RankAtoms, RingDoubleBondDescriptorsAreIgnored) {
  // Cyclohexene with a (meaningless) trans bit on its ring double bond.
  CTBuilder b;
  b.chain(C, 6);
  b.bond(6, 1).bond(1, 2, 2, kBondTrans);
  _CT* ct = b.install();
  perceiveRings(1);
  rankAtoms(0);
  std::vector<int> plain;
  for (int i = 1; i <= 6; ++i) plain.push_back(atomOf(ct, i).atomWord9);
  rankAtoms(1);
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(atomOf(ct, i).atomWord9, plain[static_cast<std::size_t>(i - 1)]);
}

// ---------------------------------------------------------------------------
// Canonical numbering.

// Installs `m` with its atoms renumbered by `perm` (new number of atom i is
// perm[i - 1]).
_CT* install_permuted(CTBuilder& b, const Molecule& m, const std::vector<int>& perm) {
  Molecule p;
  const std::size_t n = m.elements.size();
  p.elements.resize(n);
  p.hydrogens.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    p.elements[static_cast<std::size_t>(perm[i] - 1)] = m.elements[i];
    if (!m.hydrogens.empty()) p.hydrogens[static_cast<std::size_t>(perm[i] - 1)] = m.hydrogens[i];
  }
  for (const auto& bond : m.bonds) {
    p.bonds.push_back({perm[static_cast<std::size_t>(bond[0] - 1)],
                       perm[static_cast<std::size_t>(bond[1] - 1)], bond[2]});
  }
  return install(b, p);
}

using BondSet = std::set<std::array<int, 3>>;

BondSet bond_set(const _CT* ct, const std::vector<int>* old_of_new = nullptr) {
  BondSet set;
  for (int i = 1; i <= ct->nAtoms; ++i) {
    const CTAtom& atom = atomOf(ct, i);
    for (int k = 0; k < kMaxNeighbours && atom.nbr[k] != 0; ++k) {
      int a = i, b = atom.nbr[k];
      if (old_of_new) {
        a = (*old_of_new)[static_cast<std::size_t>(a)];
        b = (*old_of_new)[static_cast<std::size_t>(b)];
      }
      set.insert({std::min(a, b), std::max(a, b), atom.bondOrder[k]});
    }
  }
  return set;
}

// Elements and bonded pairs in canonical numbering, for comparing two results.
// Bond orders stay out: the classes do not see them, so equivalent atoms of a
// Kekule structure may be visited in either order.
std::pair<std::vector<int>, std::set<std::pair<int, int>>> canonical_form(const _CT* ct) {
  std::vector<int> elements;
  std::set<std::pair<int, int>> pairs;
  for (int i = 1; i <= ct->nAtoms; ++i) {
    elements.push_back(atomOf(ct, i).element);
    for (int k = 0; k < kMaxNeighbours && atomOf(ct, i).nbr[k] != 0; ++k) {
      pairs.insert({std::min(i, atomOf(ct, i).nbr[k]), std::max(i, atomOf(ct, i).nbr[k])});
    }
  }
  return {elements, pairs};
}

struct CanonCase {
  const char* name;
  Molecule (*molecule)();
  // Whether every numbering of the input must give one canonical molecule.
  // The walk orders neighbours by class only: where two neighbours share a
  // class but are told apart by the part already walked (the two alpha atoms
  // at a naphthalene fusion atom), the input order decides; fragments keep
  // their input order.
  bool input_order_free;
};

const CanonCase kCanonCases[] = {
    {"isobutane", isobutane, true},      {"toluene", toluene, true},
    {"ethanol", ethanol, true},          {"cyclohexanol", cyclohexanol, true},
    {"naphthalene", naphthalene, false}, {"two fragments", methylcyclopropane_vs_butene, false},
};

TEST(Canon, RenumberingKeepsTheMoleculeAndIsIndependentOfInputOrder) {
  std::mt19937 rng(7);
  for (const CanonCase& c : kCanonCases) {
    SCOPED_TRACE(c.name);
    const Molecule m = c.molecule();
    std::vector<int> identity(m.elements.size());
    std::iota(identity.begin(), identity.end(), 1);
    std::pair<std::vector<int>, std::set<std::pair<int, int>>> reference;
    for (int trial = 0; trial < 6; ++trial) {
      SCOPED_TRACE(trial);
      std::vector<int> perm = identity;
      if (trial > 0) std::shuffle(perm.begin(), perm.end(), rng);
      CTBuilder b;
      _CT* ct = install_permuted(b, m, perm);
      rankAtoms(1);
      const BondSet before = bond_set(ct);
      std::vector<int> elements_before;
      for (int i = 1; i <= ct->nAtoms; ++i) elements_before.push_back(atomOf(ct, i).element);
      std::vector<int> order(static_cast<std::size_t>(ct->nAtoms) + 1, -1);
      ASSERT_EQ(canon(order.data()), 1);
      // A permutation of 1..n.
      std::vector<int> sorted(order.begin() + 1, order.end());
      std::sort(sorted.begin(), sorted.end());
      std::vector<int> one_to_n(sorted.size());
      std::iota(one_to_n.begin(), one_to_n.end(), 1);
      EXPECT_EQ(sorted, one_to_n);
      // The bond set maps back onto the old one and elements follow.
      EXPECT_EQ(bond_set(ct, &order), before);
      for (int i = 1; i <= ct->nAtoms; ++i) {
        EXPECT_EQ(atomOf(ct, i).number, i);
        EXPECT_EQ(
            atomOf(ct, i).element,
            elements_before[static_cast<std::size_t>(order[static_cast<std::size_t>(i)] - 1)]);
      }
      // Fragments stay contiguous ranges.
      for (int f = 0; f < ct->nFragments; ++f) {
        for (int i = ct->fragmentFirst[f]; i <= ct->fragmentLast[f]; ++i) {
          const int old = order[static_cast<std::size_t>(i)];
          EXPECT_GE(old, ct->fragmentFirst[f]);
          EXPECT_LE(old, ct->fragmentLast[f]);
        }
      }
      if (trial == 0) {
        reference = canonical_form(ct);
      } else if (c.input_order_free) {
        EXPECT_EQ(canonical_form(ct), reference);
      }
    }
  }
}

TEST(Canon, RingListAndBondListFollowTheRenumbering) {
  std::vector<int> perm{3, 7, 1, 9, 10, 2, 5, 8, 4, 6};
  CTBuilder b;
  _CT* ct = install_permuted(b, naphthalene(), perm);
  rankAtoms(1);
  ASSERT_EQ(canon(nullptr), 1);
  ASSERT_EQ(nRings, 2);
  for (int r = 1; r <= nRings; ++r) {
    const int* m = ringMembers(r);
    for (int i = 0; i < ringSize(r); ++i) {
      EXPECT_GE(neighbourPlace(ct, m[i], m[(i + 1) % ringSize(r)]), 0);
      EXPECT_TRUE(atomOf(ct, m[i]).atomFlags & kAtomRing);
    }
  }
  ASSERT_NE(bondList, nullptr);
  BondSet from_list;
  for (int e = 0; e < nBonds; ++e)
    from_list.insert({bondList[3 * e], bondList[3 * e + 1], bondList[3 * e + 2]});
  EXPECT_EQ(from_list, bond_set(ct));
}

// Signed volume of the neighbours of `centre` taken in ascending atom number
// (three neighbours: relative to the centre; four: relative to the first).
double handedness(const _CT* ct, int centre) {
  std::vector<int> nbrs;
  const CTAtom& atom = atomOf(ct, centre);
  for (int k = 0; k < kMaxNeighbours && atom.nbr[k] != 0; ++k) nbrs.push_back(atom.nbr[k]);
  std::sort(nbrs.begin(), nbrs.end());
  auto at = [&](int a) { return coords3D + 3 * (a - 1); };
  const double* o = nbrs.size() == 4 ? at(nbrs[0]) : at(centre);
  const std::size_t first = nbrs.size() == 4 ? 1 : 0;
  double v[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int d = 0; d < 3; ++d) v[r][d] = at(nbrs[first + static_cast<std::size_t>(r)])[d] - o[d];
  }
  return v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
         v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
         v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
}

TEST(Canon, TetrahedralParityFollowsTheGeometry) {
  // CHFClBr with an explicit hydrogen, numbered in every order: the parity,
  // read against ascending neighbour numbers, must keep its relation to the
  // coordinates through the renumbering (flipping sign exactly when the
  // neighbours' order is permuted oddly).
  const double tetra[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  std::vector<int> ligands{H, F, Cl, Br};
  std::vector<int> perm{0, 1, 2, 3};
  int flips = 0, keeps = 0;
  do {
    CTBuilder b;
    int c = b.atom(C);
    for (int k = 0; k < 4; ++k)
      b.bond(c, b.atom(ligands[static_cast<std::size_t>(perm[static_cast<std::size_t>(k)])]));
    _CT* ct = b.install();
    perceiveRings(1);
    coords3D = static_cast<double*>(Calloc(15, sizeof(double)));
    for (int k = 0; k < 4; ++k) {
      // Ligand element perm[k] sits at the corner given by its element, so the
      // geometry is the same molecule whatever the numbering.
      for (int d = 0; d < 3; ++d)
        coords3D[3 * (k + 1) + d] = tetra[perm[static_cast<std::size_t>(k)]][d];
    }
    atomOf(ct, 1).stereoParity = handedness(ct, 1) > 0 ? 1 : -1;
    rankAtoms(1);
    const int before = atomOf(ct, 1).stereoParity;
    std::vector<int> order(6);
    ASSERT_EQ(canon(order.data()), 1);
    const int centre =
        static_cast<int>(std::find(order.begin() + 1, order.end(), 1) - order.begin());
    const int after = atomOf(ct, centre).stereoParity;
    EXPECT_EQ(after, handedness(ct, centre) > 0 ? 1 : -1);
    (after == before ? keeps : flips) += 1;
    std::free(coords3D);
    coords3D = nullptr;
  } while (std::next_permutation(perm.begin(), perm.end()));
  // Canonical output is one numbering, so half of the inputs need a flip.
  EXPECT_EQ(flips, 12);
  EXPECT_EQ(keeps, 12);
}

TEST(Canon, CisTransBitsFollowTheGeometry) {
  // 1-chloro-2-fluoropropene Cl-CH=C(F)-CH3 in shuffled numberings with 2D
  // coordinates: the cis/trans bit must still describe whether the
  // lowest-numbered neighbours at the two ends lie on the same side.
  //        Cl(0)        F(2)          atoms: 0 Cl, 1 C1, 2 F, 3 C2, 4 CH3
  //          \         /
  //           C1 ==== C2
  //                     \  CH3(4)
  const double xy[5][2] = {{-1, 1}, {0, 0}, {2, 1}, {1, 0}, {2, -1}};
  const int elements[5] = {Cl, C, F, C, C};
  const int bonds[4][3] = {{0, 1, 1}, {1, 3, 2}, {3, 2, 1}, {3, 4, 1}};
  auto side = [](const double* a, const double* b, const double* p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) > 0;
  };
  auto cis_from_coords = [&](const _CT* ct, int x, int y) {
    auto lowest_other = [&](int a, int partner) {
      int best = 0;
      for (int k = 0; k < kMaxNeighbours && atomOf(ct, a).nbr[k] != 0; ++k) {
        const int nb = atomOf(ct, a).nbr[k];
        if (nb != partner && (best == 0 || nb < best)) best = nb;
      }
      return best;
    };
    const double* px = coords2D + 2 * (x - 1);
    const double* py = coords2D + 2 * (y - 1);
    return side(px, py, coords2D + 2 * (lowest_other(x, y) - 1)) ==
           side(px, py, coords2D + 2 * (lowest_other(y, x) - 1));
  };
  std::vector<int> perm{0, 1, 2, 3, 4};
  int checked = 0;
  do {
    CTBuilder b;
    std::vector<int> number(5);
    std::vector<int> at_position(5);
    for (int k = 0; k < 5; ++k)
      at_position[static_cast<std::size_t>(k)] = perm[static_cast<std::size_t>(k)];
    for (int k = 0; k < 5; ++k)
      number[static_cast<std::size_t>(at_position[static_cast<std::size_t>(k)])] = k + 1;
    for (int k = 0; k < 5; ++k) b.atom(elements[at_position[static_cast<std::size_t>(k)]]);
    for (const auto& bd : bonds)
      b.bond(number[static_cast<std::size_t>(bd[0])], number[static_cast<std::size_t>(bd[1])],
             bd[2]);
    _CT* ct = b.install();
    perceiveRings(1);
    coords2D = static_cast<double*>(Calloc(10, sizeof(double)));
    for (int k = 0; k < 5; ++k) {
      coords2D[2 * k] = xy[at_position[static_cast<std::size_t>(k)]][0];
      coords2D[2 * k + 1] = xy[at_position[static_cast<std::size_t>(k)]][1];
    }
    const int c1 = number[1], c2 = number[3];
    orBondFlags(c1, c2, cis_from_coords(ct, c1, c2) ? kBondCis : kBondTrans);
    rankAtoms(1);
    std::vector<int> order(6);
    ASSERT_EQ(canon(order.data()), 1);
    const int n1 = static_cast<int>(std::find(order.begin() + 1, order.end(), c1) - order.begin());
    const int n2 = static_cast<int>(std::find(order.begin() + 1, order.end(), c2) - order.begin());
    const std::uint32_t bits1 = atomOf(ct, n1).bondFlags[neighbourPlace(ct, n1, n2)];
    const std::uint32_t bits2 = atomOf(ct, n2).bondFlags[neighbourPlace(ct, n2, n1)];
    EXPECT_EQ(bits1, bits2);
    EXPECT_EQ((bits1 & kBondCis) != 0, cis_from_coords(ct, n1, n2));
    EXPECT_EQ((bits1 & kBondTrans) != 0, !cis_from_coords(ct, n1, n2));
    ++checked;
    std::free(coords2D);
    coords2D = nullptr;
  } while (std::next_permutation(perm.begin(), perm.end()));
  EXPECT_EQ(checked, 120);
}

TEST(Canon, HighCoordinationDescriptorKeepsIdentityOrder) {
  // Octahedral sulfur hexafluoride with a higher-class descriptor.
  CTBuilder b;
  int s = b.atom(16);
  for (int k = 0; k < 6; ++k) b.bond(s, b.atom(F));
  _CT* ct = b.install();
  perceiveRings(1);
  atomOf(ct, 1).stereoParity = 7;
  for (int k = 0; k < 6; ++k) atomOf(ct, 1).stereoRefs[k] = k + 2;
  rankAtoms(1);
  std::vector<CTAtom> before(ct->atoms, ct->atoms + ct->nAtoms);
  std::vector<int> order(8, -1);
  MessageCapture capture;
  EXPECT_EQ(canon(order.data()), 0);
  EXPECT_EQ(capture.text(), "WARNING canon(): Canonicalization failed\n");
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(std::memcmp(before.data(), ct->atoms, sizeof(CTAtom) * before.size()), 0);
}

TEST(Canon, CoordinatesArePermutedWithTheAtoms) {
  CTBuilder b;
  _CT* ct = install(b, toluene());
  coords3D = static_cast<double*>(Calloc(21, sizeof(double)));
  coords2D = static_cast<double*>(Calloc(14, sizeof(double)));
  for (int i = 0; i < 7; ++i) {
    for (int d = 0; d < 3; ++d) coords3D[3 * i + d] = 10.0 * (i + 1) + d;
    for (int d = 0; d < 2; ++d) coords2D[2 * i + d] = -10.0 * (i + 1) - d;
  }
  rankAtoms(1);
  std::vector<int> order(8);
  ASSERT_EQ(canon(order.data()), 1);
  for (int i = 1; i <= ct->nAtoms; ++i) {
    const int old = order[static_cast<std::size_t>(i)];
    for (int d = 0; d < 3; ++d) EXPECT_EQ(coords3D[3 * (i - 1) + d], 10.0 * old + d);
    for (int d = 0; d < 2; ++d) EXPECT_EQ(coords2D[2 * (i - 1) + d], -10.0 * old - d);
  }
  // The walk starts at an atom of the smallest class.
  unsigned smallest = static_cast<unsigned>(atomOf(ct, 1).atomWord9);
  for (int i = 2; i <= ct->nAtoms; ++i)
    EXPECT_LE(smallest, static_cast<unsigned>(atomOf(ct, i).atomWord9));
  std::free(coords3D);
  std::free(coords2D);
  coords3D = nullptr;
  coords2D = nullptr;
}

TEST(Canon, LongChainDoesNotRecurse) {
  // A 20,000-atom chain: the walk must not recurse once per atom.
  CTBuilder b;
  b.chain(C, 20000);
  _CT* ct = b.install();
  rankAtoms(0);
  const BondSet before = bond_set(ct);
  std::vector<int> order(20001);
  ASSERT_EQ(canon(order.data()), 1);
  EXPECT_EQ(bond_set(ct, &order), before);
}

}  // namespace
