// Rotation about a single bond: which atoms turn, that bond lengths and the
// fixed side stay as they were, the sense of the turn, and ring bonds refused.
#include "dravin/optimize/rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/refine_geometry.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::bondLengthDrift;
using dravin_test::coordinates;

class Rotate : public ::testing::Test {
 protected:
  void TearDown() override { dravin_test::releaseMolecule(); }

  /// Deterministic scattered coordinates: the rotation's invariants do not
  /// depend on a chemically sensible geometry.
  static void scatter() {
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      setAtomPosition(
          coords3D, n,
          {std::sin(1.3 * n) * 2.0 + n, std::cos(0.7 * n) * 1.5, std::sin(0.4 * n * n)});
    }
  }
};

struct SideCase {
  const char* smiles;
  int i, j, side;
  std::set<int> expected;  // empty: refused
};

TEST_F(Rotate, SideAtomsAndRefusals) {
  const SideCase cases[] = {
      {"CCCCC(C)C", 3, 4, 0, {1, 2, 3}},     // smaller side: the ethyl end
      {"CCCCC(C)C", 3, 4, 4, {4, 5, 6, 7}},  // the side asked for
      {"CCCC", 2, 3, 0, {3, 4}},             // equal halves: the second atom's side
      {"CCCC", 3, 2, 0, {2, 1}},             // same rule with the atoms swapped
      {"C1CCCCC1C", 6, 7, 0, {7}},           // exocyclic bond
      {"C1CCCCC1C", 1, 2, 0, {}},            // ring bond
      {"C1CCCCC1C", 1, 2, 2, {}},            // ring bond, side given
      {"CCCC", 1, 3, 0, {}},                 // not bonded
      {"CCCC", 2, 3, 1, {}},                 // side is not a bond atom
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smiles << " " << c.i << "-" << c.j << " side " << c.side);
    ASSERT_TRUE(dravin_test::prepareSmiles(c.smiles));
    const std::optional<BondSide> side = bond_side(c.i, c.j, c.side);
    if (c.expected.empty()) {
      EXPECT_FALSE(side.has_value());
    } else {
      ASSERT_TRUE(side.has_value());
      EXPECT_EQ(std::set<int>(side->atoms.begin(), side->atoms.end()), c.expected);
      EXPECT_EQ(side->atoms.front(), side->moving);
      EXPECT_TRUE(side->moving == c.i || side->moving == c.j);
      EXPECT_EQ(side->fixed, side->moving == c.i ? c.j : c.i);
    }
    dravin_test::releaseMolecule();
  }
}

TEST_F(Rotate, KeepsBondLengthsMovesOneSideAndTurnsTheTorsion) {
  ASSERT_TRUE(dravin_test::prepareSmiles("CC(C)CC(CO)CCN"));
  scatter();
  for (int k = 0; k < nBonds; ++k) {
    const int i = bondList[3 * k];
    const int j = bondList[3 * k + 1];
    const std::optional<BondSide> side = bond_side(i, j);
    ASSERT_TRUE(side.has_value());
    // A torsion across the bond: neighbours of each atom other than the other.
    int x = 0, y = 0;
    for (int p = 0; p < kMaxNeighbours && atomOf(currentCT, side->fixed).nbr[p] != 0; ++p) {
      if (atomOf(currentCT, side->fixed).nbr[p] != side->moving)
        x = atomOf(currentCT, side->fixed).nbr[p];
    }
    for (int p = 0; p < kMaxNeighbours && atomOf(currentCT, side->moving).nbr[p] != 0; ++p) {
      if (atomOf(currentCT, side->moving).nbr[p] != side->fixed)
        y = atomOf(currentCT, side->moving).nbr[p];
    }
    for (const double angle : {0.3, -1.1, 2.9}) {
      SCOPED_TRACE(testing::Message() << "bond " << i << "-" << j << " angle " << angle);
      const std::vector<double> before = coordinates();
      const double torsion_before =
          (x && y) ? dravin_test::torsionDeg(x, side->fixed, side->moving, y) : 0.0;
      rotate_side(*side, angle, coords3D);
      EXPECT_LT(bondLengthDrift(before), 1e-12);
      for (int n = 1; n <= currentCT->nAtoms; ++n) {
        const bool moves =
            std::find(side->atoms.begin(), side->atoms.end(), n) != side->atoms.end();
        if (!moves || n == side->moving) {
          EXPECT_EQ(atomPosition(coords3D, n).x, atomPosition(before.data(), n).x) << n;
          EXPECT_EQ(atomPosition(coords3D, n).y, atomPosition(before.data(), n).y) << n;
          EXPECT_EQ(atomPosition(coords3D, n).z, atomPosition(before.data(), n).z) << n;
        }
      }
      if (x && y) {
        const double turned =
            dravin_test::torsionDeg(x, side->fixed, side->moving, y) - torsion_before;
        EXPECT_NEAR(wrapAngle(turned * kRadPerDeg), wrapAngle(angle), 1e-9);
        // The same torsion read from the other end.
        EXPECT_NEAR(dravin_test::torsionDeg(y, side->moving, side->fixed, x),
                    dravin_test::torsionDeg(x, side->fixed, side->moving, y), 1e-9);
      }
    }
  }
}

TEST_F(Rotate, ChainHelperBuildsTheTorsionsAskedFor) {
  ASSERT_TRUE(dravin_test::prepareSmiles("CCCCCC"));
  dravin_test::placeChain({1, 2, 3, 4, 5, 6}, {60.0, -150.0, 10.0});
  EXPECT_NEAR(dravin_test::torsionDeg(1, 2, 3, 4), 60.0, 1e-9);
  EXPECT_NEAR(dravin_test::torsionDeg(2, 3, 4, 5), -150.0, 1e-9);
  EXPECT_NEAR(dravin_test::torsionDeg(3, 4, 5, 6), 10.0, 1e-9);
  EXPECT_NEAR(distance(atomPosition(coords3D, 5), atomPosition(coords3D, 6)), 1.53, 1e-12);
}

}  // namespace
