// Self-tests of the test support for built geometries: the invariant checks
// accept an ideal geometry and name what is wrong with a spoiled one, and the
// finite-difference helper tells a right gradient from a wrong one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "support/ct_builder.h"
#include "support/finite_difference.h"
#include "support/geometry_checks.h"
#include "support/smiles_ct.h"

namespace {

using namespace Dravin::Implementation;

// Every test starts from freshly loaded standard values, and ends with the molecule state released
// so the next SMILES is read into an empty state.
class GeometryChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    dravin_test::MessageCapture quiet;
    loadStandardValues();
  }
  void TearDown() override { Dravin::release_molecule_state(); }

  static void prepare(const char* smiles) {
    ASSERT_TRUE(dravin_test::installSmiles(smiles, true)) << smiles;
    dravin_test::MessageCapture quiet;
    // Tests call this before tetrahedron(), which reads bondLengths and needs the current CT to be
    // prepared.
    prepareGeometry();
  }

  // Coordinates with `centre` at the origin and its four neighbours along
  // the tetrahedral directions at their table lengths; `mirror` flips x.
  static std::vector<double> tetrahedron(int centre, bool mirror) {
    // Alternate corners of a cube, each of length sqrt(3) and meeting at about 109.47 degrees;
    // dividing by sqrt(3) below leaves each bond at its table length.
    const double dirs[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    // Atom numbers are 1-based, hence n - 1 below. Any atom that is not one of the four
    // neighbours, the centre included, stays at the origin.
    std::vector<double> xyz(3 * static_cast<std::size_t>(currentCT->nAtoms), 0.0);
    const CTAtom& rec = atomOf(currentCT, centre);
    for (int k = 0; k < 4; ++k) {
      const int n = rec.nbr[k];
      const double length = bondLengths[bondIndexOf(centre, n)].length / std::sqrt(3.0);
      for (int d = 0; d < 3; ++d) {
        // Negating only x turns the arrangement into its mirror image while keeping every length
        // and angle.
        xyz[3 * static_cast<std::size_t>(n - 1) + d] =
            dirs[k][d] * length * (d == 0 && mirror ? -1 : 1);
      }
    }
    return xyz;
  }
};

TEST_F(GeometryChecks, IdealMethaneHasNoFault) {
  prepare("C");
  const std::vector<double> xyz = tetrahedron(1, false);
  EXPECT_EQ(dravin_test::geometryFaults(xyz.data()), std::vector<std::string>{});
}

TEST_F(GeometryChecks, StretchedBondAndNaNAreReported) {
  prepare("C");
  std::vector<double> xyz = tetrahedron(1, false);
  // Index 3 is x of atom 2. Its length L becomes L * sqrt(2.25 + 1 + 1) / sqrt(3), about 1.19 L,
  // so both a length fault and an angle fault are expected.
  xyz[3] *= 1.5;  // hydrogen 2 moves out along x
  EXPECT_FALSE(dravin_test::bondLengthFaults(xyz.data(), 0.05).empty());
  EXPECT_FALSE(dravin_test::bondAngleFaults(xyz.data(), 6.0).empty());
  // The stretched bond is still there, yet one entry in total is expected once a coordinate is
  // NaN.
  xyz[4] = NAN;
  EXPECT_EQ(dravin_test::geometryFaults(xyz.data()).size(), 1u);
}

TEST_F(GeometryChecks, OnlyOneMirrorImageMatchesTheParity) {
  prepare("F[C@H](Cl)Br");
  const int centre = 2;
  // stereoTable holds seven entries per atom and is indexed by atom number; a nonzero first entry
  // is required before the parity can be tested.
  ASSERT_NE(stereoTable[7 * centre], 0);
  const auto right = tetrahedron(centre, false);
  const auto left = tetrahedron(centre, true);
  EXPECT_TRUE(dravin_test::bondLengthFaults(right.data(), 0.01).empty());
  EXPECT_TRUE(dravin_test::bondLengthFaults(left.data(), 0.01).empty());
  // The two images have identical bond lengths, so the chirality check alone must accept exactly
  // one of them.
  EXPECT_NE(dravin_test::chiralityFaults(right.data()).empty(),
            dravin_test::chiralityFaults(left.data()).empty());
}

TEST_F(GeometryChecks, UnbondedAtomsTooCloseAreAContact) {
  prepare("[Na+].[Cl-]");
  // Atom 2 sits 0.5 along x from atom 1, inside the limit of 1.0; at 3.0 apart the pair is no
  // longer reported.
  std::vector<double> xyz = {0, 0, 0, 0.5, 0, 0};
  EXPECT_EQ(dravin_test::contactFaults(xyz.data(), 1.0).size(), 1u);
  xyz[3] = 3.0;
  EXPECT_TRUE(dravin_test::contactFaults(xyz.data(), 1.0).empty());
}

double rosenbrock(const std::vector<double>& x) {
  return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
}

TEST(FiniteDifference, AcceptsTheRightGradientAndNamesTheWrongComponent) {
  // At (-1.2, 1), x1 - x0^2 = -0.44, so the right gradient is (-211.2 - 4.4, -88) = (-215.6, -88).
  const std::vector<double> x = {-1.2, 1.0};
  const std::vector<double> right = {-400.0 * x[0] * (x[1] - x[0] * x[0]) - 2.0 * (1.0 - x[0]),
                                     200.0 * (x[1] - x[0] * x[0])};
  EXPECT_LT(dravin_test::compareGradient(rosenbrock, x, right).error, 1e-6);
  std::vector<double> wrong = right;
  // Component 1 becomes -96.8, off by 8.8, which is why worstIndex must be 1.
  wrong[1] *= 1.1;
  const auto worst = dravin_test::compareGradient(rosenbrock, x, wrong);
  EXPECT_EQ(worst.worstIndex, 1u);
  EXPECT_GT(worst.error, 1e-3);
  wrong[0] = NAN;
  // A NaN component makes the reported error infinite rather than NaN.
  EXPECT_TRUE(std::isinf(dravin_test::compareGradient(rosenbrock, x, wrong).error));
}

}  // namespace
