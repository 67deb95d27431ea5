// Tests of the big-ring path: pseudo atoms at bridgeheads, the crown layout
// of a single large ring, the division of a big-ring system into fragments
// and the whole path on macrocycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "build3d/chain_fixture.h"
#include "dravin/build3d/bigring.h"
#include "dravin/build3d/chain.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"

namespace {

using dravin_test::ChainMolecule;
namespace impl = Dravin::Implementation;
using impl::Vec3;

/// The ring template table the library initialisation loads; the template
/// path builds small fragments and secondary structures from it.
void load_templates() {
  // Loads the table only while its count is zero, so tests that each call this share a single
  // load; the loader's result is discarded.
  if (impl::nRingTemplates == 0) (void)impl::loadRingTemplates();
}

// ---------------------------------------------------------------------------
// Pseudo atom positions.

TEST(PseudoAtomPosition, TwoNeighboursOppositeTheBisector) {
  // The two neighbours have different lengths, so only their directions, not their lengths, can
  // set the bisector.
  const Vec3 centre{0, 0, 0};
  const std::vector<Vec3> nbrs{{1.5, 0, 0}, {-0.5, 1.4, 0.2}};
  const Vec3 p = impl::pseudo_atom_position(centre, nbrs, 1.0, 0.2);
  // With a scale of 1.0 the pseudo atom lies 1.5 from the centre; the next test shows the distance
  // is 1.5 times the scale.
  EXPECT_NEAR(impl::distance(p, centre), 1.5, 1e-12);
  // Opposite the bisector: equal angles to both neighbours, beyond 90 degrees.
  const double a1 = impl::angleAt(centre, p, nbrs[0]);
  // The angle centre-to-p against each neighbour direction is compared, so p must lie in the plane
  // that splits the pair symmetrically.
  const double a2 = impl::angleAt(centre, p, nbrs[1]);
  EXPECT_NEAR(a1, a2, 1e-9);
  EXPECT_GT(a1, impl::kPi / 2);
  // The sum of the two unit vectors is the inner bisector; an angle of pi to it means p points
  // exactly the other way.
  const Vec3 bisector = impl::unit(nbrs[0]) + impl::unit(nbrs[1]);
  EXPECT_NEAR(impl::angleAt(centre, p, bisector), impl::kPi, 1e-9);
}

// Worked number: a scale of 2.5 gives 1.5 * 2.5 = 3.75 from a centre at the origin.
TEST(PseudoAtomPosition, ScaleSetsTheDistance) {
  const std::vector<Vec3> nbrs{{1, 0, 0}, {0, 1, 0}};
  const Vec3 p = impl::pseudo_atom_position({0, 0, 0}, nbrs, 2.5, 0.2);
  EXPECT_NEAR(impl::norm(p), 3.75, 1e-12);
}

// Each case has neighbours that give no usable bisector; the result must still have length 1.5,
// and most cases must also stay more than 1.0 from every neighbour.
TEST(PseudoAtomPosition, DegenerateNeighboursGiveFinitePositions) {
  struct Case {
    const char* name;
    std::vector<Vec3> nbrs;
    // False only for the collinear three, whose distance check is skipped.
    bool clear_of_neighbours;
  };
  const Case cases[] = {
      {"collinear pair", {{1.5, 0, 0}, {-1.5, 0, 0}}, true},
      {"coincident pair", {{0, 0, 1.5}, {0, 0, 1.5}}, true},
      {"planar three", {{1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}}, true},
      {"collinear three", {{1, 0, 0}, {-1, 0, 0}, {2, 0, 0}}, false},
      {"one", {{0, 1.5, 0}}, true},
      {"none", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3 p = impl::pseudo_atom_position({0, 0, 0}, c.nbrs, 1.0, 0.2);
    // Asserted first, so a NaN stops the case before the distance checks run on it.
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(impl::norm(p), 1.5, 1e-9);
    for (const Vec3& n : c.nbrs) {
      if (c.clear_of_neighbours) {
        // Pseudo atom and neighbour are both measured from the origin, so more than 1.0 apart
        // means p is not folded onto a neighbour.
        EXPECT_GT(impl::distance(p, n), 1.0);
      }
    }
  }
  // The collinear pair puts the pseudo atom at right angles to the axis.
  const Vec3 p = impl::pseudo_atom_position({0, 0, 0}, cases[0].nbrs, 1.0, 0.2);
  // The pair lies on the x axis, so an x of zero means p is perpendicular to it.
  EXPECT_NEAR(p.x, 0.0, 1e-9);
}

// The three neighbours all sit at z = -0.4 and their xy parts cancel, so the free direction is +z
// whatever the weight.
TEST(PseudoAtomPosition, PyramidalCentreKeepsItsSide) {
  // Three neighbours below the centre: the free valence points up.
  const std::vector<Vec3> nbrs{{1.0, 0, -0.4}, {-0.5, 0.87, -0.4}, {-0.5, -0.87, -0.4}};
  for (double weight : {0.0, 0.2, 1.0}) {
    const Vec3 p = impl::pseudo_atom_position({0, 0, 0}, nbrs, 1.0, weight);
    // The loose tolerance allows for the three neighbour vectors differing slightly in length, so
    // their unit vectors do not cancel exactly in xy.
    EXPECT_NEAR(p.z, 1.5, 1e-4) << weight;
  }
}

// ---------------------------------------------------------------------------
// Pseudo atoms on a molecule.

/// Norbornane (bridgeheads with three ring neighbours) with coordinates from
/// the chain builder.
class PseudoAtomsOnMolecule : public ::testing::Test {
 protected:
  // Norbornane gets chain-builder coordinates; an ASSERT here ends the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(mol_.fromSmiles("C1CC2CCC1C2", false));
    // inttocar must report 1, or the pseudo atom tests would start without coordinates.
    ASSERT_EQ(impl::inttocar(nullptr), 1);
  }
  ChainMolecule mol_;
};

TEST_F(PseudoAtomsOnMolecule, SitesAreTheSp3Bridgeheads) {
  // Norbornane has exactly two bridgeheads, each bonded to three ring atoms.
  const std::vector<int> sites = impl::sp3_bridgeheads();
  ASSERT_EQ(sites.size(), 2u);
  for (int s : sites) EXPECT_EQ(impl::neighbourCount(impl::currentCT, s), 3);
}

// Snapshots the CT pointer, atom records, coordinates and geometry table so that everything the
// scope changes can be checked as undone once it ends.
TEST_F(PseudoAtomsOnMolecule, ScopeAddsPositionsAndRemoves) {
  impl::_CT* before_ct = impl::currentCT;
  const int n = before_ct->nAtoms;
  std::vector<impl::CTAtom> saved(before_ct->atoms, before_ct->atoms + n);
  std::vector<double> saved_xyz(impl::coords3D, impl::coords3D + 3 * n);
  int* before_geometry = impl::geometryType;
  {
    const std::vector<int> sites = impl::sp3_bridgeheads();
    // Constructing the scope appends one pseudo atom per site to the current CT: 7 + 2 = 9 atoms
    // here.
    impl::PseudoAtomScope scope(sites);
    ASSERT_EQ(scope.count(), 2);
    EXPECT_EQ(impl::currentCT->nAtoms, n + 2);
    // Positions are set by a separate call after construction; the distance check below relies on
    // it.
    scope.position(1.0, 0.2);
    for (int k = 0; k < scope.count(); ++k) {
      const int p = scope.pseudo_atom(k);
      const int head = scope.bridgehead(k);
      const impl::CTAtom& atom = impl::atomOf(impl::currentCT, p);
      EXPECT_EQ(atom.element, impl::kPseudoElement);
      EXPECT_EQ(atom.number, 0);
      EXPECT_EQ(atom.nbr[0], head);
      EXPECT_EQ(atom.bondOrder[0], 1);
      // The bridgehead already has three neighbours, so the pseudo atom is appended at place 3 of
      // its list.
      EXPECT_EQ(impl::neighbourPlace(impl::currentCT, head, p), 3);
      EXPECT_NEAR(impl::distance(impl::atomPosition(impl::coords3D, p),
                                 impl::atomPosition(impl::coords3D, head)),
                  1.5, 1e-9);
      EXPECT_EQ(impl::geometryType[p], impl::kGeomTerminal);
    }
  }
  // From here the scope is gone: the same CT and geometry table pointers must be back and the atom
  // records byte-identical.
  EXPECT_EQ(impl::currentCT, before_ct);
  EXPECT_EQ(impl::geometryType, before_geometry);
  ASSERT_EQ(impl::currentCT->nAtoms, n);
  EXPECT_EQ(std::memcmp(saved.data(), impl::currentCT->atoms, sizeof(impl::CTAtom) * n), 0);
  // Exact equality: no coordinate of a real atom may be touched while the scope is alive.
  for (int k = 0; k < 3 * n; ++k) EXPECT_EQ(saved_xyz[k], impl::coords3D[k]);
}

TEST_F(PseudoAtomsOnMolecule, CleanUpKeepsTheMoleculeAndIsFinite) {
  impl::_CT* before_ct = impl::currentCT;
  const int n = before_ct->nAtoms;
  std::vector<impl::CTAtom> saved(before_ct->atoms, before_ct->atoms + n);
  // Runs the whole pseudo atom pass; only the CT records are compared bytewise, because real atom
  // coordinates may move.
  impl::PseudoAtoms(0.2, "test");
  EXPECT_EQ(impl::currentCT, before_ct);
  ASSERT_EQ(impl::currentCT->nAtoms, n);
  EXPECT_EQ(std::memcmp(saved.data(), impl::currentCT->atoms, sizeof(impl::CTAtom) * n), 0);
  EXPECT_TRUE(dravin_test::allFinite());
  // Coordinates may change, but every bond must stay within 0.15 of its target length.
  EXPECT_LT(dravin_test::worstBondLength(), 0.15);
}

// ---------------------------------------------------------------------------
// Crown layout of a single large ring.

/// Ring atoms of ring 1 with their radius in the xy plane and height.
struct CrownAtom {
  // Atom number in the current CT.
  int atom;
  // Distance from the z axis, so the ring is taken as centred on that axis.
  double radius;
  double z;
};

// Reads ring 1 from the current ring tables in member order, with coordinates from coords3D.
std::vector<CrownAtom> crown_of_ring1() {
  std::vector<CrownAtom> out;
  const int n = impl::ringSize(1);
  const int* m = impl::ringMembers(1);
  for (int k = 0; k < n; ++k) {
    const Vec3 p = impl::atomPosition(impl::coords3D, m[k]);
    out.push_back({m[k], std::hypot(p.x, p.y), p.z});
  }
  return out;
}

TEST(Onering3, TwelveRingBecomesACrown) {
  ChainMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("C1CCCCCCCCCCC1", false));
  ASSERT_EQ(impl::onering3(), 1);
  // Twelve bonds of 1.5 form a circumference of 18, so the mean radius is 18 / (2 pi), about
  // 2.865.
  const double base = 12 * 1.5 / (2 * impl::kPi);
  const std::vector<CrownAtom> crown = crown_of_ring1();
  ASSERT_EQ(crown.size(), 12u);
  for (std::size_t k = 0; k < crown.size(); ++k) {
    const CrownAtom& a = crown[k];
    const CrownAtom& b = crown[(k + 1) % crown.size()];
    // Each radius is 0.05 off the mean, in or out.
    EXPECT_NEAR(std::fabs(a.radius - base), 0.05, 1e-9);
    // Neighbours sum to twice the mean, so an atom at +0.05 is always followed by one at -0.05.
    EXPECT_NEAR(a.radius + b.radius, 2 * base, 1e-9) << "radii alternate";
    // Heights are +0.5 or -0.5 and alternate like the radii, giving the crown shape.
    EXPECT_NEAR(std::fabs(a.z), 0.5, 1e-12);
    EXPECT_NEAR(a.z, -b.z, 1e-12) << "heights alternate";
  }
}

TEST(Onering3, CrownEtherOxygensLieFurtherIn) {
  ChainMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("C1COCCOCCOCCOCCOCCO1", false));
  ASSERT_EQ(impl::onering3(), 1);
  // Eighteen ring atoms give a mean radius of 27 / (2 pi), about 4.297; oxygens sit 1.5 further
  // in, about 2.797.
  const double base = 18 * 1.5 / (2 * impl::kPi);
  int oxygens = 0;
  for (const CrownAtom& a : crown_of_ring1()) {
    const bool oxygen = ChainMolecule::atom(a.atom).element == 8;
    oxygens += oxygen;
    EXPECT_NEAR(std::fabs(a.radius - (oxygen ? base - 1.5 : base)), 0.05, 1e-9) << a.atom;
  }
  // Counts oxygens so the check above cannot pass with none present.
  EXPECT_EQ(oxygens, 6);
}

TEST(Onering3, DoubleBondConfigurationSetsTheHeights) {
  struct Case {
    const char* smiles;
    bool same_height;
  };
  const Case cases[] = {
      {"C1CCCCCC/C=C\\CCCCC1", true},   // cis
      {"C1CCCCCC/C=C/CCCCC1", false},   // trans
      {"C1CCCCCCC/C=C\\CCCCC1", true},  // cis, odd ring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ChainMolecule mol;
    ASSERT_TRUE(mol.fromSmiles(c.smiles, false));
    ASSERT_EQ(impl::onering3(), 1);
    int checked = 0;
    // Visits each bond once (b < a is skipped) and looks only at the one double bond.
    for (int a = 1; a <= ChainMolecule::atomCount(); ++a) {
      for (int b : ChainMolecule::neighbours(a)) {
        if (b < a || impl::bond_order_between(impl::currentCT, a, b) != 2) continue;
        const double za = impl::atomPosition(impl::coords3D, a).z;
        const double zb = impl::atomPosition(impl::coords3D, b).z;
        // Cis keeps both double bond atoms at one height, trans puts them at opposite heights,
        // including in the odd 14 ring.
        if (c.same_height) {
          EXPECT_NEAR(za, zb, 1e-12);
        } else {
          EXPECT_NEAR(za, -zb, 1e-12);
        }
        ++checked;
      }
    }
    // Exactly one double bond must be found, so a case cannot pass without checking any.
    EXPECT_EQ(checked, 1);
  }
}

TEST(CrownRotation, PutsACisBondFirstOrTheTransDefectAway) {
  // Input is one entry per ring bond; with all zeros no rotation is needed.
  EXPECT_EQ(impl::crown_rotation(std::vector<int>{0, 0, 0, 0}), 0);
  // The nonzero entry at index 2 gives rotation 2, bringing that bond to the front.
  EXPECT_EQ(impl::crown_rotation(std::vector<int>{0, 0, -1, 0, 0}), 2);
  // Only trans bonds, odd size: the closing bond must not be trans.
  EXPECT_EQ(impl::crown_rotation(std::vector<int>{1, 0, 0, 0, 0}), 0);
  // An odd ring with its trans entry last needs rotation 1 to move it off the closing position;
  // with it first, 0 already works.
  EXPECT_EQ(impl::crown_rotation(std::vector<int>{0, 0, 0, 0, 1}), 1);
  // Odd size with every bond trans: no rotation works, so -1.
  EXPECT_EQ(impl::crown_rotation(std::vector<int>{1, 1, 1}), -1);
  // Even size with trans bonds: as it is.
  EXPECT_EQ(impl::crown_rotation(std::vector<int>{0, 1, 0, 1}), 0);
}

// ---------------------------------------------------------------------------
// Division into fragments.

TEST(Fragments, BenzoMacrocycleSplitsIntoSmallAndBigSharingTwoAtoms) {
  // 16 heavy atoms: six aromatic and ten chain CH2.
  ChainMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("c1ccc2c(c1)CCCCCCCCCC2", false));
  // Masks are indexed by atom number from 1; the small benzene fragment comes first, the big ring
  // second.
  const std::vector<impl::FragmentMask> masks = impl::fragment_masks();
  ASSERT_EQ(masks.size(), 2u);
  int small_atoms = 0, big_atoms = 0, shared = 0;
  for (int a = 1; a <= ChainMolecule::atomCount(); ++a) {
    small_atoms += masks[0].mask[a];
    big_atoms += masks[1].mask[a];
    shared += masks[0].mask[a] && masks[1].mask[a];
  }
  EXPECT_EQ(masks[0].big, 0);
  EXPECT_EQ(masks[1].big, 1);
  EXPECT_EQ(small_atoms, 6);
  EXPECT_EQ(big_atoms, 12);
  // Benzene 6 plus the 12 ring 12 minus the two fusion atoms counted twice gives the 16 atoms.
  EXPECT_EQ(shared, 2);

  const std::vector<int> marks = impl::fragment_marks();
  // Each mask becomes its own fragment CT; the marks from fragment_marks are passed to each call.
  for (const impl::FragmentMask& f : masks) impl::divsys(f.mask, f.big, marks);
  impl::order_fragments();
  ASSERT_EQ(impl::ringFragments.size(), 2u);
  // After ordering, fragment 0 is the root with no parent and fragment 1 hangs from it.
  EXPECT_EQ(impl::ringFragments[0].parent, -1);
  EXPECT_EQ(impl::ringFragments[1].parent, 0);
  for (const impl::RingFragment& f : impl::ringFragments) {
    EXPECT_EQ(f.ct->nAtoms, f.bigFragment ? 12 : 6);
    // systemAtom maps each fragment atom to its system atom, 1-based, so slot 0 is unused.
    EXPECT_EQ(static_cast<int>(f.systemAtom.size()), f.ct->nAtoms + 1);
  }
  // Fragment CTs are owned by the fragment list and freed here.
  impl::releaseRingFragments();
}

TEST(Fragments, SmallRingWithThreeJunctionsJoinsTheLargeRing) {
  // A cyclohexane with chains joining atoms 1-3 and 3-5: three of its atoms
  // have large-ring bonds, so it is absorbed and no small fragment remains.
  ChainMolecule mol;
  // The long chains make three cyclohexane atoms large-ring junctions, so only one big mask
  // covering all atoms should remain.
  ASSERT_TRUE(mol.fromSmiles("C1(CCCCCCCCC2)CC2(CCCCCCCCC3)CC3C1", false));
  const std::vector<impl::FragmentMask> masks = impl::fragment_masks();
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0].big, 1);
  int atoms = 0;
  for (int a = 1; a <= ChainMolecule::atomCount(); ++a) atoms += masks[0].mask[a];
  EXPECT_EQ(atoms, ChainMolecule::atomCount());
}

TEST(Fragments, KeepAtomsFillsHydrogensAndMapsAtoms) {
  ChainMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CC1CCCCCCCCCCC1=O", false));
  // Set before cutting so each cut bond is refilled as a hydrogen.
  impl::currentCT->fillHydrogens = 1;
  std::vector<int> keep(static_cast<std::size_t>(ChainMolecule::atomCount()) + 1, 0);
  for (int a = 1; a <= ChainMolecule::atomCount(); ++a) {
    // Keeps only ring atoms, dropping the methyl and the carbonyl oxygen.
    keep[a] = (ChainMolecule::atom(a).atomFlags & impl::kAtomRing) != 0;
  }
  std::vector<int> kept;
  // Returns a new CT that the caller frees; kept maps each new atom number back to the original.
  impl::_CT* cut = impl::keep_atoms(impl::currentCT, keep, &kept);
  ASSERT_EQ(cut->nAtoms, 12);
  for (int a = 1; a <= cut->nAtoms; ++a) {
    EXPECT_EQ(impl::neighbourCount(cut, a), 2);
    EXPECT_EQ(impl::atomOf(cut, a).element, 6);
    // Even the ring carbons that lost the methyl or the oxygen end with two hydrogens, because the
    // cut valence is filled.
    EXPECT_EQ(impl::atomOf(cut, a).nHydrogens, 2) << "cut valences become hydrogens";
    EXPECT_TRUE(keep[kept[a]]);
  }
  impl::freeCT(cut);
}

// ---------------------------------------------------------------------------
// The whole big-ring path.

struct BigSysCase {
  // Used as the test name suffix, so it must be an identifier gtest accepts.
  const char* name;
  const char* smiles;
};

class BigSys : public ::testing::TestWithParam<BigSysCase> {};

TEST_P(BigSys, BuildsOneClosedConformerWithSaneBonds) {
  load_templates();
  ChainMolecule mol;
  ASSERT_TRUE(mol.fromSmiles(GetParam().smiles, false));
  // Hydrogens are filled so that cut fragments get the hydrogens the full path expects.
  impl::currentCT->fillHydrogens = 1;
  impl::_CT* before = impl::currentCT;
  int* before_bonds = impl::bondList;
  const int n = ChainMolecule::atomCount();
  // Cleared so that the size check below counts only this call's conformer.
  impl::ringConformers.clear();
  {
    // Captures the path's messages for the duration of the call only.
    dravin_test::MessageCapture quiet;
    ASSERT_EQ(impl::bigsys(), 1);
  }
  // The caller's CT, lists and tables are back in place.
  EXPECT_EQ(impl::currentCT, before);
  EXPECT_EQ(impl::bondList, before_bonds);
  ASSERT_EQ(impl::ringConformers.size(), 1u);
  const std::vector<double>& xyz = impl::ringConformers[0].coords;
  // One conformer holds x, y, z for every heavy atom of the system.
  ASSERT_EQ(xyz.size(), 3u * n);
  for (double v : xyz) ASSERT_TRUE(std::isfinite(v));
  double worst = 0.0;
  for (int b = 0; b < impl::nBonds; ++b) {
    // bondList stores three ints per bond, the two atom numbers first.
    const int i = impl::bondList[3 * b];
    const int j = impl::bondList[3 * b + 1];
    const double d =
        impl::distance(impl::atomPosition(xyz.data(), i), impl::atomPosition(xyz.data(), j));
    worst = std::max(worst, std::fabs(d - impl::targetBondLength(i, j)));
  }
  EXPECT_LT(worst, 0.15) << "every bond, ring closure included, near its target";
  // Every tetrahedral descriptor is kept.
  double* saved = impl::coords3D;
  impl::coords3D = const_cast<double*>(xyz.data());
  EXPECT_TRUE(dravin_test::wrongConfigurations().empty());
  impl::coords3D = saved;
  // No two atoms on top of each other.
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      EXPECT_GT(
          impl::distance(impl::atomPosition(xyz.data(), i), impl::atomPosition(xyz.data(), j)), 0.9)
          << i << "-" << j;
    }
  }
}

// The last argument names each instance after BigSysCase::name instead of a number.
INSTANTIATE_TEST_SUITE_P(
    Macrocycles, BigSys,
    ::testing::Values(BigSysCase{"cyclododecane", "C1CCCCCCCCCCC1"},
                      BigSysCase{"macrolide14",
                                 "C[C@H]1CC(=O)O[C@@H](CC)C[C@H](C)CCCCC[C@@H](O)C1"},
                      BigSysCase{"crown6", "C1COCCOCCOCCOCCOCCO1"},
                      BigSysCase{"benzo12", "c1ccc2c(c1)CCCCCCCCCC2"},
                      BigSysCase{"transfused13", "C1CCCCC[C@H]2CCCC[C@@H]2CCCCC1"},
                      BigSysCase{"cisfused13", "C1CCCCC[C@H]2CCCC[C@H]2CCCCC1"},
                      BigSysCase{"fusedmacrocycles", "C12CCCCCCCCCC1CCCCCCCCCC2"},
                      BigSysCase{"bridgedmacrocycle", "C1CCCCC2CCCCCC(CCCCC1)CCCCCC2"}),
    [](const ::testing::TestParamInfo<BigSysCase>& info) { return std::string(info.param.name); });

// A 30-atom ring with many stereo centres; it must only finish and yield one finite conformer.
TEST(BigSysHard, ThirtyRingWithManyStereoCentresFinishes) {
  load_templates();
  ChainMolecule mol;
  ASSERT_TRUE(
      mol.fromSmiles("C[C@H]1C[C@@H](O)C[C@H](C)C[C@@H](O)C[C@H](C)C[C@@H](O)C[C@H](C)C[C@@H](O)"
                     "C[C@H](C)C[C@@H](O)C[C@H](C)C[C@@H](O)C[C@H](C)C[C@@H](O)CC(=O)O1",
                     false));
  impl::currentCT->fillHydrogens = 1;
  impl::ringConformers.clear();
  dravin_test::MessageCapture quiet;
  ASSERT_EQ(impl::bigsys(), 1);
  ASSERT_EQ(impl::ringConformers.size(), 1u);
  for (double v : impl::ringConformers[0].coords) ASSERT_TRUE(std::isfinite(v));
}

// ---------------------------------------------------------------------------
// Secondary structure of polycyclic large-ring fragments.

TEST(SecondaryStructure, EveryRingGetsThreeToEightAtomsAndChainsCoverAllBonds) {
  struct Case {
    const char* smiles;
    int atoms;  // secondary atoms expected
  };
  const Case cases[] = {
      // Two large rings fused at one bond: the two branch atoms plus two
      // promoted atoms in each ring, so each secondary ring has four.
      {"C12CCCCCCCCCC1CCCCCCCCCC2", 6},
      // Bridged: three long chains between two branch atoms; promoted atoms
      // give every ring four secondary atoms and no two secondary bonds join
      // the same pair.
      {"C1CCCCC2CCCCCC(CCCCC1)CCCCCC2", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ChainMolecule mol;
    ASSERT_TRUE(mol.fromSmiles(c.smiles, false));
    const impl::SecondaryStructure sec = impl::make_secondary_structure();
    // The atoms list has an unused slot 0, hence the minus one.
    EXPECT_EQ(static_cast<int>(sec.atoms.size()) - 1, c.atoms);
    int primary_bonds = 0;
    for (std::size_t x = 0; x < sec.bonds.size(); ++x) {
      const impl::SecondaryBond& b = sec.bonds[x];
      EXPECT_NE(b.a, b.b);
      // Target length grows with the chain: a secondary bond over 4 primary bonds gets 1.2 * 4 +
      // 0.4 = 5.2.
      EXPECT_DOUBLE_EQ(b.target, 1.2 * b.primaryBonds() + 0.4);
      // index maps a primary atom to its secondary atom, so each chain's ends must be the bond's
      // two atoms.
      EXPECT_EQ(sec.index[b.chain.front()], b.a);
      EXPECT_EQ(sec.index[b.chain.back()], b.b);
      primary_bonds += b.primaryBonds();
      // Compares every pair of secondary bonds in either direction.
      for (std::size_t y = x + 1; y < sec.bonds.size(); ++y) {
        const impl::SecondaryBond& o = sec.bonds[y];
        EXPECT_FALSE((o.a == b.a && o.b == b.b) || (o.a == b.b && o.b == b.a)) << "parallel bonds";
      }
    }
    // The chains' primary bond counts must add up to all bonds of the molecule.
    EXPECT_EQ(primary_bonds, impl::nBonds);
    // Builds a CT from the secondary structure; the caller frees it.
    impl::_CT* ct = impl::secondary_ct(sec);
    EXPECT_EQ(ct->nAtoms, c.atoms);
    impl::freeCT(ct);
  }
}

TEST(SecondaryStructure, LongestBondIsLimitedToSevenTenthsOfTheOthers) {
  impl::SecondaryStructure sec;
  sec.atoms = {0, 1, 2, 3};
  // A triangle whose first bond is far longer than the sum of the other two.
  sec.bonds = {{1, 2, {}, 10.0}, {2, 3, {}, 2.0}, {3, 1, {}, 2.0}};
  impl::limit_secondary_targets(sec, {{1, 2, 3}});
  // Capped at 0.7 times the others' sum: 0.7 * (2.0 + 2.0) = 2.8; the shorter bonds stay.
  EXPECT_DOUBLE_EQ(sec.bonds[0].target, 2.8);
  EXPECT_DOUBLE_EQ(sec.bonds[1].target, 2.0);
  // A ring that satisfies the rule keeps its targets.
  sec.bonds[0].target = 2.5;
  impl::limit_secondary_targets(sec, {{1, 2, 3}});
  EXPECT_DOUBLE_EQ(sec.bonds[0].target, 2.5);
}

TEST(SecondaryStructure, ChainAtomsLieOnAnArcTurningByTheStatedAngle) {
  // k chain bonds spanning 1.3 * k along x; arc_positions supplies the k - 1 inner points.
  for (int k : {2, 5, 9}) {
    SCOPED_TRACE(k);
    const Vec3 from{0, 0, 0};
    const Vec3 to{1.3 * k, 0, 0};
    std::vector<Vec3> points{from};
    for (const Vec3& p : impl::arc_positions(from, to, k, {0.3, 2.0, 0.0})) points.push_back(p);
    points.push_back(to);
    ASSERT_EQ(static_cast<int>(points.size()), k + 1);
    const double step = impl::distance(points[0], points[1]);
    for (int m = 1; m < k; ++m) {
      // All steps along the arc must equal the first one.
      EXPECT_NEAR(impl::distance(points[m], points[m + 1]), step, 1e-9);
      EXPECT_GT(points[m].y, 0.0) << "bulges to the given side";
      EXPECT_NEAR(points[m].z, 0.0, 1e-12);
      const double turn =
          impl::angleAt({0, 0, 0}, points[m] - points[m - 1], points[m + 1] - points[m]);
      // Each inner atom turns by 50 / (k + 1) degrees, for example about 16.67 for k = 2 and 5 for
      // k = 9.
      EXPECT_NEAR(turn * impl::kDegPerRad, 50.0 / (k + 1), 1e-9);
    }
  }
}

// ---------------------------------------------------------------------------
// Fitting fragments.

TEST(FitMotion, RecoversARigidMotion) {
  // Four points, not all in one plane, so the rotation is fully fixed.
  const std::vector<Vec3> moving{{0, 0, 0}, {1.5, 0, 0}, {2.0, 1.4, 0}, {1.0, 2.0, 0.8}};
  // Turn by 40 degrees about z and 25 about x, then shift.
  const double a = 40 * impl::kRadPerDeg, b = 25 * impl::kRadPerDeg;
  std::vector<Vec3> fixed;
  for (const Vec3& p : moving) {
    const Vec3 q{p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z};
    const Vec3 r{q.x, q.y * std::cos(b) - q.z * std::sin(b), q.y * std::sin(b) + q.z * std::cos(b)};
    // The shift is applied after both turns.
    fixed.push_back(r + Vec3{3, -2, 7});
  }
  impl::RigidMotion motion;
  ASSERT_TRUE(impl::fit_motion(fixed, moving, motion));
  for (std::size_t k = 0; k < moving.size(); ++k) {
    EXPECT_NEAR(impl::distance(motion.apply(moving[k]), fixed[k]), 0.0, 1e-9);
  }
  // One pair: a translation.
  ASSERT_TRUE(impl::fit_motion(std::span(fixed).first(1), std::span(moving).first(1), motion));
  EXPECT_NEAR(impl::distance(motion.apply(moving[1]), moving[1] + (fixed[0] - moving[0])), 0,
              1e-12);
}

TEST(Fragments, BenzeneIsFittedOnTheTwoAtomsItShares) {
  load_templates();
  ChainMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("c1ccc2c(c1)CCCCCCCCCC2", false));
  impl::currentCT->fillHydrogens = 1;
  const std::vector<int> marks = impl::fragment_marks();
  // Same division as the split test, here followed by building each fragment.
  for (const impl::FragmentMask& f : impl::fragment_masks()) impl::divsys(f.mask, f.big, marks);
  impl::order_fragments();
  {
    dravin_test::MessageCapture quiet;
    ASSERT_EQ(impl::procfrag(), 1);
  }
  ASSERT_EQ(impl::ringFragments.size(), 2u);
  // Ordering puts the big fragment first.
  const impl::RingFragment& big = impl::ringFragments[0];
  const impl::RingFragment& small = impl::ringFragments[1];
  ASSERT_EQ(big.ct->nAtoms, 12);
  ASSERT_EQ(small.ct->nAtoms, 6);

  const int n = ChainMolecule::atomCount();
  std::vector<double> xyz(3 * n, 0.0);
  std::vector<int> placed(n + 1, 0);
  // xyz starts zeroed with 3 values per system atom; placed has one flag per atom from 1.
  impl::fit_fragments(xyz, placed);
  // The big fragment, placed first, keeps its own coordinates; the benzene
  // moves rigidly (its inner distances are kept).
  for (int a = 1; a <= big.ct->nAtoms; ++a) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_DOUBLE_EQ(xyz[3 * (big.systemAtom[a] - 1) + c], big.coords[3 * (a - 1) + c]);
    }
  }
  std::vector<int> shared;
  // Shared atoms are set aside; distances among the benzene's own atoms must match its built
  // geometry to 1e-9.
  for (int a = 1; a <= small.ct->nAtoms; ++a) {
    const int sa = small.systemAtom[a];
    if (std::find(big.systemAtom.begin() + 1, big.systemAtom.end(), sa) != big.systemAtom.end()) {
      shared.push_back(a);
      continue;
    }
    for (int b = a + 1; b <= small.ct->nAtoms; ++b) {
      const int sb = small.systemAtom[b];
      if (std::find(big.systemAtom.begin() + 1, big.systemAtom.end(), sb) != big.systemAtom.end()) {
        continue;
      }
      EXPECT_NEAR(
          impl::distance(impl::atomPosition(xyz.data(), sa), impl::atomPosition(xyz.data(), sb)),
          impl::distance(impl::atomPosition(small.coords.data(), a),
                         impl::atomPosition(small.coords.data(), b)),
          1e-9);
    }
  }
  ASSERT_EQ(shared.size(), 2u);
  // Each shared atom's benzene neighbour sits about a bond's length (as the
  // benzene was built) from the place the big fragment gave the shared atom.
  for (int a : shared) {
    for (int nb : ChainMolecule::neighbours(small.systemAtom[a])) {
      if (std::find(small.systemAtom.begin() + 1, small.systemAtom.end(), nb) ==
              small.systemAtom.end() ||
          std::find(big.systemAtom.begin() + 1, big.systemAtom.end(), nb) != big.systemAtom.end()) {
        continue;
      }
      const double d = impl::distance(impl::atomPosition(xyz.data(), small.systemAtom[a]),
                                      impl::atomPosition(xyz.data(), nb));
      const int local =
          static_cast<int>(std::find(small.systemAtom.begin() + 1, small.systemAtom.end(), nb) -
                           small.systemAtom.begin());
      const double own = impl::distance(impl::atomPosition(small.coords.data(), a),
                                        impl::atomPosition(small.coords.data(), local));
      EXPECT_NEAR(d, own, 0.25);
    }
  }
  // Frees the fragment CTs built by divsys and procfrag.
  impl::releaseRingFragments();
}

}  // namespace
