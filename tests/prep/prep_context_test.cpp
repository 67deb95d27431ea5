// PrepContext: one molecule's preparation tables leave the module state, a
// second CT is prepared, and the first molecule's tables come back intact
// while the second's are released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "support/ct_builder.h"
#include "support/smiles_ct.h"

namespace {

using namespace Dravin::Implementation;

// Copies of the tables a later preparation would overwrite.
struct Tables {
  int atoms = 0;
  std::vector<int> geometry, stereo, distances;
  std::vector<double> lengths, angles;
  int torsions = 0;
  std::vector<int> torsion_atoms;  ///< a, i, j, b of every torsion-list entry
  std::size_t records = 0;

  static Tables take() {
    Tables t;
    t.atoms = currentCT->nAtoms;
    const int n = t.atoms;
    t.geometry.assign(geometryType, geometryType + n + 1);
    t.stereo.assign(stereoTable, stereoTable + 7 * (n + 1));
    t.distances.assign(distanceMatrix, distanceMatrix + n * n);
    for (int i = 0; i < nBondLengths; ++i) t.lengths.push_back(bondLengths[i].length);
    for (int i = 0; i < nAngles; ++i) t.angles.push_back(bondAngles[i].standardAngle);
    t.torsions = nTorsions;
    for (int k = 0; k < nTorsions; ++k) {
      const TorsionEntry& e = torsionList[k];
      t.torsion_atoms.insert(t.torsion_atoms.end(), {e.a, e.i, e.j, e.b});
    }
    t.records = taBonds.size();
    return t;
  }
  bool operator==(const Tables&) const = default;
};

void prepare_current() {
  dravin_test::MessageCapture quiet;
  prepareGeometry();
}

class PrepContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dravin_test::MessageCapture quiet;
    loadStandardValues();
  }
  void TearDown() override {
    Dravin::release_molecule_state();
    resetPrepState();
  }
};

TEST_F(PrepContextTest, SavedTablesSurviveThePreparationOfAnotherCT) {
  ASSERT_TRUE(dravin_test::installSmiles("C[C@H](O)c1ccc(Cl)cc1"));
  prepare_current();
  ASSERT_GT(nTorsions, 0);
  const Tables a = Tables::take();
  ASSERT_GT(a.angles.size(), 0u);

  // Park molecule A's CT and lists the way the 3D builder parks a molecule
  // while it prepares one of its ring systems.
  _CT* const a_ct = currentCT;
  int* const a_bonds = bondList;
  int* const a_rings = ringList;
  const int a_bond_count = nBonds;
  const int a_ring_count = nRings;
  forgetCurrentCT();

  PrepContext saved;
  saved.take();
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(geometryType, nullptr);
  EXPECT_EQ(bondLengths, nullptr);
  EXPECT_EQ(bondAngles, nullptr);
  EXPECT_EQ(stereoTable, nullptr);
  EXPECT_EQ(stereoSigns, nullptr);
  EXPECT_EQ(distanceMatrix, nullptr);
  EXPECT_EQ(torsionList, nullptr);
  EXPECT_EQ(nTorsions, 0);
  EXPECT_TRUE(taBonds.empty());
  EXPECT_EQ(nAngles, 0);

  ASSERT_TRUE(dravin_test::installSmiles("C1CCCCC1"));
  prepare_current();
  EXPECT_NE(Tables::take(), a);

  // Restoring releases B's tables (a leak checker sees any left behind) and
  // puts A's back unchanged.
  saved.restore();
  EXPECT_TRUE(saved.empty());
  release_ct_arrays();
  currentCT = a_ct;
  bondList = a_bonds;
  ringList = a_rings;
  nBonds = a_bond_count;
  nRings = a_ring_count;
  EXPECT_EQ(Tables::take(), a);
}

TEST_F(PrepContextTest, AContextReleasesWhatItHoldsWhenItGoes) {
  ASSERT_TRUE(dravin_test::installSmiles("OCC=CC"));
  prepare_current();
  ASSERT_GT(nTorsions, 0);
  {
    PrepContext held;
    held.take();
    PrepContext moved = std::move(held);
    EXPECT_TRUE(held.empty());
    EXPECT_FALSE(moved.empty());
  }
  EXPECT_EQ(geometryType, nullptr);
  EXPECT_EQ(nBondLengths, 0);
}

TEST_F(PrepContextTest, RestoringAnEmptyContextLeavesTheStateEmpty) {
  ASSERT_TRUE(dravin_test::installSmiles("CCO"));
  prepare_current();
  PrepContext nothing;
  nothing.restore();
  EXPECT_EQ(geometryType, nullptr);
  EXPECT_EQ(bondAngles, nullptr);
  EXPECT_EQ(nAngles, 0);
}

}  // namespace
