// The quality check: distorted bonds, cis/trans and tetrahedral
// configurations, pyramidal amines and bad contacts, each at its limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dravin/optimize/quality.h"
#include "optimize/optimize_fixture.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;
using dravin_test::OptimizeMolecule;

// The exact message text, newline included, expected whenever the bond check fails.
constexpr const char* kDistorted =
    "ERROR quality(): Some internal coordinates are heavily distorted\n";

TEST(Quality, BondsMayDeviateByExactlyOneQuarter) {
  struct Case {
    double factor;
    int result;
  };
  // Factors scale the target bond length: 0.75 and 1.25 pass at the edges, while 1.2501, 0.7499
  // and 2.0 fail.
  const Case cases[] = {{1.0, 1}, {1.25, 1}, {0.75, 1}, {1.2501, 0}, {0.7499, 0}, {2.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load("CC"));
    // Atom 1 stays at the zeroed origin left by load, so the bond length is exactly factor times
    // the target.
    m.set(2, {c.factor * targetBondLength(1, 2), 0.0, 0.0});
    MessageCapture capture;
    EXPECT_EQ(quality(1), c.result);
    EXPECT_EQ(capture.contains(kDistorted), c.result == 0) << capture.text();
  }
}

TEST(Quality, CoordinateThatIsNotANumberFails) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("CC"));
  m.set(2, {targetBondLength(1, 2), std::numeric_limits<double>::quiet_NaN(), 0.0});
  MessageCapture capture;
  // With argument 0 the distortion check still runs and catches the NaN.
  EXPECT_EQ(quality(0), 0);
  EXPECT_TRUE(capture.contains(kDistorted));
}

// 2-butene's carbons with the torsion 1-2-3-4 at `degrees`.
void placeButene(double degrees) {
  using dravin_test::place;
  OptimizeMolecule::set(2, {0.0, 0.0, 0.0});
  OptimizeMolecule::set(3, {targetBondLength(2, 3), 0.0, 0.0});
  const double a = targetAngle(1, 2, 3);
  const double l = targetBondLength(1, 2);
  // Atom 3 lies on +x from atom 2, so putting atom 1 at angle a from the x axis gives the target
  // angle 1-2-3.
  OptimizeMolecule::set(1, {l * std::cos(a), l * std::sin(a), 0.0});
  OptimizeMolecule::set(
      4, place(OptimizeMolecule::at(1), OptimizeMolecule::at(2), OptimizeMolecule::at(3),
               targetBondLength(3, 4), targetAngle(2, 3, 4), degrees * kRadPerDeg));
}

TEST(Quality, CisTransSenseWithItsUndecidableWindow) {
  struct Case {
    const char* smiles;
    double torsion;
    int result;
  };
  // Trans passes at 180, 101, 100, 90 and -80 but fails at 79 and 0. Cis passes at 0 and -79 and
  // fails at 101 and 180.
  const Case cases[] = {
      {"C/C=C/C", 180.0, 1},  {"C/C=C/C", 101.0, 1},  {"C/C=C/C", 100.0, 1},  {"C/C=C/C", 90.0, 1},
      {"C/C=C/C", -80.0, 1},  {"C/C=C/C", 79.0, 0},   {"C/C=C/C", 0.0, 0},    {"C/C=C\\C", 0.0, 1},
      {"C/C=C\\C", -79.0, 1}, {"C/C=C\\C", 101.0, 0}, {"C/C=C\\C", 180.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " " + std::to_string(c.torsion));
    OptimizeMolecule m;
    ASSERT_TRUE(m.load(c.smiles));
    // placeButene's geometry assumes atom 2's second neighbour is atom 3 through a double bond
    // carrying a cis or trans flag.
    ASSERT_EQ(m.atom(2).nbr[1], 3);
    ASSERT_EQ(m.atom(2).bondOrder[1], 2);
    ASSERT_NE(m.atom(2).bondFlags[1] & (kBondCis | kBondTrans), 0u);
    placeButene(c.torsion);
    MessageCapture capture;
    EXPECT_EQ(quality(1), c.result) << capture.text();
    EXPECT_EQ(capture.contains("ERROR quality: Violated cis/trans bond 2-3\n"), c.result == 0);
  }
}

TEST(Quality, UncheckedDescriptorIsIgnored) {
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("C/C=C/C"));
  // With the reset flag on bond 2-3, a cis geometry passes despite the trans descriptor.
  orBondFlags(2, 3, kBondDescriptorReset);
  placeButene(0.0);
  EXPECT_EQ(quality(1), 1);
}

TEST(Quality, DoubleBondInSmallRingIsNeverChecked) {
  // Cyclohexene as a flat hexagon: the ring double bond is cis to its ring
  // neighbours whatever its descriptor says.
  OptimizeMolecule m;
  ASSERT_TRUE(m.load("C1=CCCCC1"));
  ASSERT_EQ(m.atoms(), 6);
  // The ring in its order, and the double bond in it.
  const int* ring = ringMembers(1);
  int first = 0;
  int second = 0;
  for (int k = 0; k < 6; ++k) {
    const int a = ring[k];
    const int b = ring[(k + 1) % 6];
    const double phi = k * kPi / 3.0;
    m.set(a, {1.45 * std::cos(phi), 1.45 * std::sin(phi), 0.0});
    if (m.atom(a).bondOrder[neighbourPlace(currentCT, a, b)] == 2) {
      first = a;
      second = b;
    }
  }
  // Atoms are numbered from 1, so 0 means no double bond was found in the ring.
  ASSERT_NE(first, 0);
  for (int side : {first, second}) {
    CTAtom& atom = m.atom(side);
    const int place = neighbourPlace(currentCT, side, side == first ? second : first);
    // The flag is stored in each end atom's neighbour slot, so both ends are rewritten to trans.
    atom.bondFlags[place] &= ~(kBondCis | kBondDescriptorReset);
    atom.bondFlags[place] |= kBondTrans;
  }
  MessageCapture capture;
  EXPECT_EQ(quality(1), 1) << capture.text();
}

TEST(Quality, HydrogenContactLimit) {
  // Two hydrogen molecules end to end: the closest pair is 1-3 at d, limit
  // 0.75 * 0.8 * 0.8 * (1.2 + 1.2) = 1.152, failing below half of it.
  struct Case {
    double d;
    int check;
    int result;
  };
  // Half the 1.152 limit is 0.576, so 0.577 passes and 0.575 fails. At 0.3, a check argument of 0
  // skips the contact test.
  const Case cases[] = {{0.58, 1, 1}, {0.577, 1, 1}, {0.575, 1, 0},
                        {0.3, 1, 0},  {0.3, 0, 1},   {2.0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load("[H][H].[H][H]"));
    ASSERT_EQ(m.atoms(), 4);
    m.set(1, {0.0, 0.0, 0.0});
    m.set(2, {-0.74, 0.0, 0.0});
    m.set(3, {c.d, 0.0, 0.0});
    m.set(4, {c.d + 0.74, 0.0, 0.0});
    // Reset before each call because quality lowers it to the worst contact ratio found, for
    // example 0.58/1.152 = 0.503 and 1 (capped) at d = 2.0.
    minContactRatio = 1.0;
    MessageCapture capture;
    EXPECT_EQ(quality(c.check), c.result);
    EXPECT_EQ(capture.contains("ERROR quality(): Bad contacts detected\n"), c.result == 0);
    // The radii are stored in single precision.
    if (c.check != 0) {
      EXPECT_NEAR(minContactRatio, std::min(1.0, c.d / 1.152), 1e-6);
    }
  }
}

// Relaxes a molecule from seeded random positions with the force field.
void relax(unsigned seed) {
  // A fixed seed makes the random start, and so the relaxed structure, repeatable.
  OptimizeMolecule::randomCoordinates(seed);
  MessageCapture quiet;
  rgeo(1);
}

TEST(Quality, MirroredCentreIsViolatedButPyramidalAmineNever) {
  struct Case {
    const char* smiles;
    int centre;
    bool amine;
  };
  const Case cases[] = {
      {"C[C@H](CC)CCC", 2, false},
      {"C[C@@H](N)O", 2, false},
      {"CN(CC)CCC", 2, true},
      {"C1CCN(C)CC1", 4, true},  // one chain bond, two ring bonds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    OptimizeMolecule m;
    ASSERT_TRUE(m.load(c.smiles));
    relax(5);
    int passes = 0;
    for (int parity : {1, -1}) {
      m.atom(c.centre).stereoParity = parity;
      MessageCapture capture;
      const int result = quality(1);
      passes += result;
      EXPECT_EQ(capture.contains("ERROR quality(): Violated stereo atom " +
                                 std::to_string(c.centre) + "\n"),
                result == 0)
          << capture.text();
    }
    // A true stereocentre passes with just one parity; a pyramidal amine passes with both.
    EXPECT_EQ(passes, c.amine ? 2 : 1);
    // Mirroring the structure swaps which parity passes.
    for (int k = 0; k < 3 * m.atoms(); k += 3) coords3D[k] = -coords3D[k];
    m.atom(c.centre).stereoParity = 1;
    const int mirrored_plus = quality(1);
    m.atom(c.centre).stereoParity = -1;
    const int mirrored_minus = quality(1);
    if (!c.amine) {
      // Amines are left out because they pass with either parity.
      EXPECT_NE(mirrored_plus, mirrored_minus);
    }
  }
}

}  // namespace
