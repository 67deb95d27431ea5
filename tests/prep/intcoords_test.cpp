// Lookups of the internal-coordinate tables by atom numbers, the linearity
// test and the walk across linear segments; the stereo sign slots.
#include "dravin/prep/intcoords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "dravin/misc/vec3.h"
#include "dravin/prep/stereo.h"
#include "support/prepared_molecule.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;
using dravin_test::PreparedMolecule;

TEST(IntCoords, LookupsFindEveryBondAndAngleInEitherOrder) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("CC(=O)OCC#N", true));
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    ASSERT_EQ(bondLengthEntry(a, b), &bondLengths[i]);
    ASSERT_EQ(bondLengthEntry(b, a), &bondLengths[i]);
    EXPECT_FLOAT_EQ(static_cast<float>(targetBondLength(a, b)), bondLengths[i].workLength);
  }
  for (int k = 0; k < nAngles; ++k) {
    const AngleEntry& e = bondAngles[k];
    ASSERT_EQ(angleEntry(e.a, e.b, e.c), &bondAngles[k]);
    ASSERT_EQ(angleEntry(e.c, e.b, e.a), &bondAngles[k]);
    EXPECT_FLOAT_EQ(static_cast<float>(targetAngle(e.c, e.b, e.a)), e.angle);
  }
  // Absent entries: the documented defaults.
  EXPECT_EQ(bondLengthEntry(1, 7), nullptr);
  EXPECT_DOUBLE_EQ(targetBondLength(1, 7), 1.5);
  EXPECT_EQ(angleEntry(1, 7, 2), nullptr);
  EXPECT_NEAR(targetAngle(1, 7, 2), 115.0 * kRadPerDeg, 1e-12);
}

TEST(IntCoords, NitrileCarbonIsCollinearAndTheWalkPassesIt) {
  PreparedMolecule mol;
  // Atoms: C1 C2 C3 C4#N5 (butyronitrile), hydrogens implicit.
  ASSERT_TRUE(mol.fromSmiles("CCCC#N"));
  EXPECT_TRUE(collinear(3, 5, 4));
  EXPECT_FALSE(collinear(1, 3, 2));
  // The angle 3-4-5 is linear and nothing lies beyond the nitrogen: a dead end.
  int i = 3, k = 4, l = 5;
  lintrip(i, k, l);
  EXPECT_EQ(l, 0);
}

TEST(IntCoords, WalkCrossesADiyneToTheFirstBentAngle) {
  // C1-C2#C3-C4#C5-C6 with explicit hydrogens: from (1, 2, 3) the walk runs
  // along the linear carbons and stops at a hydrogen of C6.
  PreparedMolecule diyne;
  ASSERT_TRUE(diyne.fromSmiles("CC#CC#CC", true));
  int i = 1, k = 2, l = 3;
  lintrip(i, k, l);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(k, 6);
  ASSERT_GT(l, 0);
  EXPECT_EQ(PreparedMolecule::atom(l).element, 1);
}

TEST(IntCoords, StereoSignSlotsNumberTheTriplesOfSixPlaces) {
  std::set<int> seen;
  for (int p = 0; p < 6; ++p)
    for (int q = p + 1; q < 6; ++q)
      for (int r = q + 1; r < 6; ++r) seen.insert(stereoSignSlot(p, q, r));
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), kStereoSignSlots - 1);
}

TEST(IntCoords, SignsFromGeometryFollowTheCoordinatesAndOrderedTriplesAntisymmetric) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("FC(Cl)(Br)I"));
  // Carbon 2 at the origin, its neighbours at tetrahedron corners.
  const Vec3 corners[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  double xyz[15] = {};
  const int nb[4] = {1, 3, 4, 5};
  for (int k = 0; k < 4; ++k) setAtomPosition(xyz, nb[k], corners[k] * 1.5);
  stereoSignsFromGeometry(xyz);
  for (int x : nb)
    for (int y : nb)
      for (int z : nb) {
        if (x == y || y == z || x == z) continue;
        const Vec3 c = atomPosition(xyz, 2);
        const double v =
            det(atomPosition(xyz, x) - c, atomPosition(xyz, y) - c, atomPosition(xyz, z) - c);
        EXPECT_EQ(stereoSign(2, x, y, z), v > 0 ? 1 : -1);
        EXPECT_EQ(stereoSign(2, y, x, z), -stereoSign(2, x, y, z));
      }
  // Not a neighbour: the neutral answer.
  EXPECT_EQ(stereoSign(1, 2, 3, 4), 1);
}

}  // namespace
