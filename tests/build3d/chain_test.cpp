// Chain builder: the start of a build (one atom, two atoms, the start triple
// and its 1-degree turn), references across linear segments, the side of
// sp3 substituents, failures, seeded builds and the round trip through
// cartoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "build3d/chain_fixture.h"
#include "dravin/build3d/chain.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/intcoords.h"
#include "dravin/prep/stereo.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::allFinite;
using dravin_test::ChainMolecule;
using dravin_test::MessageCapture;
using dravin_test::worstBondLength;
using dravin_test::wrongConfigurations;

/// Target bond lengths are single precision.
constexpr double kLengthTolerance = 1e-5;

/// Rotation of p by `angle` about the axis through `from` and `to`, as a
/// rotation matrix (independent of the builder's own formula).
Vec3 rotated(const Vec3& p, const Vec3& from, const Vec3& to, double angle) {
  const Vec3 u = unit(to - from);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double t = 1.0 - c;
  const double m[3][3] = {
      {t * u.x * u.x + c, t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y},
      {t * u.x * u.y + s * u.z, t * u.y * u.y + c, t * u.y * u.z - s * u.x},
      {t * u.x * u.z - s * u.y, t * u.y * u.z + s * u.x, t * u.z * u.z + c},
  };
  const Vec3 v = p - from;
  return from + Vec3{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                     m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                     m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

/// Atom with placement order `order`, 0 when none.
int placedAs(int order) {
  for (int n = 1; n <= ChainMolecule::atomCount(); ++n) {
    if (ChainMolecule::atom(n).atomWord6 == order) return n;
  }
  return 0;
}

TEST(Inttocar, OneAtomSitsAtTheOrigin) {
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("[Na+]"));
  ASSERT_EQ(inttocar(nullptr), 1);
  EXPECT_EQ(ChainMolecule::position(1).x, 0.0);
  EXPECT_EQ(ChainMolecule::position(1).y, 0.0);
  EXPECT_EQ(ChainMolecule::position(1).z, 0.0);
  EXPECT_EQ(ChainMolecule::atom(1).atomWord6, 1);
}

TEST(Inttocar, TwoAtomsLieOnTheYAxisWithoutTurn) {
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("[C-]#[O+]"));
  ASSERT_EQ(inttocar(nullptr), 1);
  const Vec3 first = ChainMolecule::position(1);
  const Vec3 second = ChainMolecule::position(2);
  EXPECT_EQ(first.x, 0.0);
  EXPECT_EQ(first.y, 0.0);
  EXPECT_EQ(first.z, 0.0);
  EXPECT_EQ(second.x, 0.0);
  EXPECT_EQ(second.y, targetBondLength(1, 2));
  EXPECT_EQ(second.z, 0.0);
  EXPECT_EQ(ChainMolecule::atom(2).atomWord6, 2);
}

TEST(Inttocar, StartTripleIsTurnedByOneDegree) {
  // centre: the first trigonal or tetrahedral atom with more than one
  // neighbour, else the first such atom of higher geometry type, else the
  // last atom with more than one neighbour. Its first neighbour is placed
  // first, the first neighbour not in line with that one third.
  struct Case {
    const char* smiles;
    bool explicit_h;
    int centre;
  };
  const Case cases[] = {
      {"CC(O)N", false, 2},           // tetrahedral
      {"CC=O", true, 1},              // methyl carbon before the trigonal one
      {"FS(F)(F)(F)(F)F", false, 2},  // octahedral sulfur
      {"O=C=O", false, 2},            // only linear centres: the last one
      {"N#CC#N", false, 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.smiles);
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(test.smiles, test.explicit_h));
    ASSERT_EQ(inttocar(nullptr), 1);
    const int a = placedAs(1);
    const int centre = placedAs(2);
    const int c = placedAs(3);
    ASSERT_EQ(centre, test.centre);
    ASSERT_EQ(a, ChainMolecule::atom(centre).nbr[0]);
    int expected_c = 0;
    for (const int n : ChainMolecule::neighbours(centre)) {
      if (n != a && expected_c == 0 && !collinear(a, n, centre)) expected_c = n;
    }
    if (expected_c == 0) expected_c = ChainMolecule::atom(centre).nbr[1];
    ASSERT_EQ(c, expected_c);
    const double d1 = targetBondLength(a, centre);
    const double d2 = targetBondLength(centre, c);
    const double theta = targetAngle(a, centre, c);
    const Vec3 from{0.5, 0.5, 0.5};
    const Vec3 to{2.1, 3.3, 4.5};
    const double turn = 0.0174532925199433;
    const Vec3 expected[3] = {
        rotated({0, 0, 0}, from, to, turn),
        rotated({0, d1, 0}, from, to, turn),
        rotated({d2 * std::sin(theta), d1 - d2 * std::cos(theta), 0}, from, to, turn),
    };
    const int atoms[3] = {a, centre, c};
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE(t);
      EXPECT_NEAR(distance(ChainMolecule::position(atoms[t]), expected[t]), 0.0, 1e-12);
    }
    EXPECT_GT(norm(ChainMolecule::position(a)), 1e-3);  // the turn moved the origin atom
    EXPECT_TRUE(allFinite());
    EXPECT_LT(worstBondLength(), kLengthTolerance);
  }
}

TEST(Inttocar, ThirdSubstituentTakesTheSideItsSignRequires) {
  // The centre starts the build, so its third and fourth substituents have
  // no torsion reference and use the two-angle construction.
  for (const char* smiles :
       {"F[C@](Cl)(Br)I", "F[C@@](Cl)(Br)I", "F[C@H](Cl)Br", "F[C@@H](Cl)Br"}) {
    SCOPED_TRACE(smiles);
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(smiles));
    ASSERT_EQ(inttocar(nullptr), 1);
    ASSERT_EQ(placedAs(2), 2);
    const int k = placedAs(1);
    const int l = placedAs(3);
    const Vec3 c = ChainMolecule::position(2);
    for (const int j : ChainMolecule::neighbours(2)) {
      if (j == k || j == l) continue;
      const double v = det(ChainMolecule::position(k) - c, ChainMolecule::position(l) - c,
                           ChainMolecule::position(j) - c);
      EXPECT_GT(stereoSign(2, k, l, j) * v, 0.0) << "substituent " << j;
    }
    EXPECT_TRUE(wrongConfigurations().empty());
  }
}

TEST(Inttocar, AlkyneAndAlleneTakeTorsionReferencesBeyondTheLinearSegment) {
  // ends: the atoms whose dihedral across the linear segment is checked
  // (0 when any torsion will do); twist: its magnitude in degrees.
  struct Case {
    const char* smiles;
    int ends[4];
    double twist;
  };
  const Case cases[] = {
      {"CC#CC", {0, 0, 0, 0}, 0},       {"CC#CC#CC", {0, 0, 0, 0}, 0},
      {"CC=C=CC", {1, 2, 4, 5}, 90},    {"FC(Cl)=C=C(Br)I", {1, 2, 5, 6}, 90},
      {"CC=C=C=CC", {1, 2, 5, 6}, 180},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.smiles);
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(test.smiles));
    MessageCapture capture;
    ASSERT_EQ(inttocar(nullptr), 1) << capture.text();
    EXPECT_TRUE(allFinite());
    EXPECT_LT(worstBondLength(), kLengthTolerance);
    // Every angle of the table, linear ones included, is built as targeted.
    for (int e = 0; e < nAngles; ++e) {
      const AngleEntry& angle = bondAngles[e];
      const double built =
          angleAt(ChainMolecule::position(angle.b), ChainMolecule::position(angle.a),
                  ChainMolecule::position(angle.c));
      EXPECT_NEAR(built, angle.angle, 1e-4) << angle.a << "-" << angle.b << "-" << angle.c;
    }
    if (test.ends[0] != 0) {
      const double twist =
          dihedral(ChainMolecule::position(test.ends[0]), ChainMolecule::position(test.ends[1]),
                   ChainMolecule::position(test.ends[2]), ChainMolecule::position(test.ends[3]));
      EXPECT_NEAR(std::abs(twist) * kDegPerRad, test.twist, 1.0);
    }
  }
}

TEST(Inttocar, RingOfLinearAtomsBitesItsTail) {
  // Four ring atoms whose ring angles are all 180 degrees and a substituent
  // at a right angle: every torsion reference for the substituent lies on a
  // linear walk that comes back to where it began.
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("C1CCC1C", false));
  for (int e = 0; e < nAngles; ++e) {
    AngleEntry& angle = bondAngles[e];
    const bool ring = angle.a != 5 && angle.c != 5;
    angle.angle = angle.workAngle = angle.standardAngle = static_cast<float>(ring ? kPi : kPi / 2);
  }
  MessageCapture capture;
  EXPECT_EQ(inttocar(nullptr), 0);
  EXPECT_TRUE(capture.contains("WARNING lintrip(): The snake bites himself into the tail at atom"))
      << capture.text();
  EXPECT_TRUE(capture.contains("ERROR inttocar(): Can't process atom 5\n")) << capture.text();
  EXPECT_TRUE(allFinite());
}

TEST(Inttocar, DisconnectedAtomCannotBeProcessed) {
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CCC.[Na+]", false));
  MessageCapture capture;
  EXPECT_EQ(inttocar(nullptr), 0);
  EXPECT_EQ(capture.text(), "ERROR inttocar(): Can't process atom 4\n");
  EXPECT_EQ(ChainMolecule::atom(4).atomWord6, 0);
  EXPECT_TRUE(allFinite());
}

TEST(Inttocar, NoStartTripleWithoutAnAtomOfTwoNeighbours) {
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CC.[Na+]", false));
  MessageCapture capture;
  EXPECT_EQ(inttocar(nullptr), 0);
  EXPECT_EQ(capture.text(), "ERROR inttocar(): No appropriate start triple found\n");
  EXPECT_NE(coords3D, nullptr);
}

TEST(Inttocar, SeedKeepsItsCoordinatesAndGrowthContinues) {
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CC(C)CCO"));
  // The seed: heavy atoms 2, 3, 4 and 5, in a different order, at their
  // coordinates of a first build turned and moved.
  ASSERT_EQ(inttocar(nullptr), 1);
  const int seed_atoms[] = {4, 2, 5, 3};
  _CT* seed = newCT(4);
  seed->nAtoms = 4;
  auto* seed_xyz = static_cast<double*>(std::malloc(sizeof(double) * 12));
  for (int s = 0; s < 4; ++s) {
    seed->atoms[s].number = seed_atoms[s];
    const Vec3 p = rotated(ChainMolecule::position(seed_atoms[s]), {1, -2, 0.5}, {0, 4, 1}, 0.7);
    setAtomPosition(seed_xyz, s + 1, p + Vec3{3, -1, 2});
  }
  double expected[12];
  std::memcpy(expected, seed_xyz, sizeof(expected));
  std::free(coords3D);
  coords3D = seed_xyz;
  ASSERT_EQ(inttocar(seed), 1);
  freeCT(seed);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(seed_atoms[s]);
    const Vec3 p = ChainMolecule::position(seed_atoms[s]);
    EXPECT_EQ(p.x, expected[3 * s]);
    EXPECT_EQ(p.y, expected[3 * s + 1]);
    EXPECT_EQ(p.z, expected[3 * s + 2]);
    EXPECT_EQ(ChainMolecule::atom(seed_atoms[s]).atomWord6, 1);
  }
  for (int n = 1; n <= ChainMolecule::atomCount(); ++n) {
    if (n < 2 || n > 5) {
      EXPECT_GE(ChainMolecule::atom(n).atomWord6, 2) << n;
    }
  }
  EXPECT_TRUE(allFinite());
  EXPECT_LT(worstBondLength(), kLengthTolerance);
}

TEST(Inttocar, SmallSeedFallsBackToAFreshStart) {
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CCO"));
  _CT* seed = newCT(2);
  seed->nAtoms = 2;
  seed->atoms[0].number = 1;
  seed->atoms[1].number = 2;
  std::free(coords3D);
  coords3D = static_cast<double*>(std::calloc(6, sizeof(double)));
  ASSERT_EQ(inttocar(seed), 1);
  freeCT(seed);
  EXPECT_EQ(placedAs(2), 1);  // an unseeded start triple about the methyl carbon
  EXPECT_LT(worstBondLength(), kLengthTolerance);
}

}  // namespace

namespace {

/// Atoms on b's side of bond a-b (b included), by a walk that does not
/// cross the bond; open chains only.
std::vector<int> sideOf(int a, int b) {
  std::vector<int> side{b};
  for (std::size_t k = 0; k < side.size(); ++k) {
    for (const int n : ChainMolecule::neighbours(side[k])) {
      if (n != a && std::find(side.begin(), side.end(), n) == side.end()) side.push_back(n);
    }
  }
  return side;
}

TEST(Cartoint, TurnedBondIsRebuiltFromTheMeasuredTables) {
  // Coordinates with one bond turned away from its start torsion: cartoint
  // takes the new torsion into the torsion list, and a rebuild from the
  // tables reproduces the turned molecule up to a rigid motion.
  struct Case {
    const char* smiles;
    int a, b;
    double turn_deg;
  };
  const Case cases[] = {
      {"CCCC", 2, 3, 60.0},
      {"CC(O)C(=O)N", 2, 4, -100.0},
      {"C[C@H](F)C[C@@H](Cl)C", 2, 4, 75.0},
      {"CC=CC=O", 3, 4, 180.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.smiles);
    ChainMolecule molecule;
    ASSERT_TRUE(molecule.fromSmiles(test.smiles));
    ASSERT_EQ(inttocar(nullptr), 1);
    const Vec3 from = ChainMolecule::position(test.a);
    const Vec3 to = ChainMolecule::position(test.b);
    for (const int n : sideOf(test.a, test.b)) {
      setAtomPosition(coords3D, n,
                      rotated(ChainMolecule::position(n), from, to, test.turn_deg * kRadPerDeg));
    }
    const std::vector<double> turned(coords3D, coords3D + 3 * ChainMolecule::atomCount());
    cartoint(0);
    ASSERT_EQ(inttocar(nullptr), 1);
    double worst = 0.0;
    for (int i = 1; i <= ChainMolecule::atomCount(); ++i) {
      for (int j = i + 1; j <= ChainMolecule::atomCount(); ++j) {
        const double before =
            distance(atomPosition(turned.data(), i), atomPosition(turned.data(), j));
        worst = std::max(
            worst,
            std::abs(distance(ChainMolecule::position(i), ChainMolecule::position(j)) - before));
      }
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_TRUE(wrongConfigurations().empty());
  }
}

TEST(Cartoint, WithAnglesKeepsAConsistentCentre) {
  // Angles measured on built coordinates are already consistent, so optang
  // moves none of them noticeably.
  ChainMolecule molecule;
  ASSERT_TRUE(molecule.fromSmiles("CC(C)(O)CN"));
  ASSERT_EQ(inttocar(nullptr), 1);
  cartoint(1);
  for (int e = 0; e < nAngles; ++e) {
    const AngleEntry& angle = bondAngles[e];
    const double built = angleAt(ChainMolecule::position(angle.b), ChainMolecule::position(angle.a),
                                 ChainMolecule::position(angle.c));
    EXPECT_NEAR(angle.angle, built, 0.5 * kRadPerDeg)
        << angle.a << "-" << angle.b << "-" << angle.c;
  }
}

}  // namespace
