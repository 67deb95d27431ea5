// Placement primitives: seeded random references; each placed atom must
// reproduce its internal coordinates, take the side its sign asks for, and
// degenerate references must be refused without touching the output.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "dravin/build3d/placement.h"

namespace {

using Dravin::Implementation::angleAt;
using Dravin::Implementation::det;
using Dravin::Implementation::dihedral;
using Dravin::Implementation::distance;
using Dravin::Implementation::kPi;
using Dravin::Implementation::kRadPerDeg;
using Dravin::Implementation::place_by_torsion;
using Dravin::Implementation::place_by_two_angles;
using Dravin::Implementation::place_on_line;
using Dravin::Implementation::Vec3;
using Dravin::Implementation::wrapAngle;

// Absolute tolerance shared by lengths in Angstrom and angles in radians; placements computed in
// double precision from well-separated references are held to it.
constexpr double kTolerance = 1e-9;
// Geometries drawn per randomized test; the fixed seeds make every run draw the same sequence, so
// a failing case index from SCOPED_TRACE can be reproduced.
constexpr int kRandomCases = 500;

// Seeded source of random points in the cube from -5 to 5 on each axis, so references stay
// bond-like in scale.
class RandomGeometry {
 public:
  explicit RandomGeometry(unsigned seed) : engine_(seed) {}
  // A fresh distribution is built on each call; only the engine carries state between draws.
  double uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(engine_); }
  Vec3 point() { return {uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)}; }
  /// A point at least `gap` from `p`.
  Vec3 pointAway(const Vec3& p, double gap) {
    // Rejection sampling: redraws until the point is at least `gap` away, so references never
    // coincide or nearly coincide.
    Vec3 q = point();
    while (distance(p, q) < gap) q = point();
    return q;
  }

 private:
  std::mt19937 engine_;
};

// place_by_torsion puts j at length d from i, with angle theta at i between k and j and torsion
// tau about l-k-i-j.
TEST(PlaceByTorsion, ReproducesLengthAngleAndTorsion) {
  RandomGeometry random(2677);
  for (int n = 0; n < kRandomCases; ++n) {
    SCOPED_TRACE(n);
    const Vec3 i = random.point();
    const Vec3 k = random.pointAway(i, 0.5);
    Vec3 l = random.pointAway(k, 0.5);
    // The angle at k between l and i is kept between 5 and 175 degrees, since with l, k and i
    // nearly in line the torsion has no defined reference plane.
    while (angleAt(k, l, i) < 5 * kRadPerDeg || angleAt(k, l, i) > 175 * kRadPerDeg) {
      l = random.pointAway(k, 0.5);
    }
    const double d = random.uniform(0.8, 2.5);
    const double theta = random.uniform(10, 179) * kRadPerDeg;
    const double tau = random.uniform(-kPi, kPi);
    Vec3 j;
    ASSERT_TRUE(place_by_torsion(l, k, i, d, theta, tau, j));
    EXPECT_NEAR(distance(i, j), d, kTolerance);
    EXPECT_NEAR(angleAt(i, k, j), theta, kTolerance);
    // The difference is wrapped so that a torsion just below +pi and a wanted one just above -pi
    // count as equal.
    EXPECT_NEAR(wrapAngle(dihedral(l, k, i, j) - tau), 0.0, kTolerance);
  }
}

// place_by_two_angles fixes j's length from i and its angles at i to k and to l; two mirror
// positions across the plane of i, k and l satisfy these, and the sign of det(k-i, l-i, j-i)
// chooses one.
TEST(PlaceByTwoAngles, ReproducesAnglesOnTheRequestedSide) {
  RandomGeometry random(12348734);
  for (int n = 0; n < kRandomCases; ++n) {
    SCOPED_TRACE(n);
    const Vec3 i = random.point();
    const Vec3 k = random.pointAway(i, 0.5);
    Vec3 l = random.pointAway(i, 0.5);
    // Near 0 or 180 degrees k and l span no plane, and the mirror side is undefined.
    while (angleAt(i, k, l) < 10 * kRadPerDeg || angleAt(i, k, l) > 170 * kRadPerDeg) {
      l = random.pointAway(i, 0.5);
    }
    // A real position of j gives consistent angles and the sign it has.
    const Vec3 truth = random.pointAway(i, 0.5);
    const double theta1 = angleAt(i, k, truth);
    const double theta2 = angleAt(i, l, truth);
    const double volume = det(k - i, l - i, truth - i);
    if (std::abs(volume) < 0.05) continue;  // too close to the plane to tell the side
    const int sign = volume > 0 ? 1 : -1;
    const double d = distance(i, truth);
    // The requested side must recover the true point; the other side must still meet both angles,
    // only mirrored.
    for (const int wanted : {sign, -sign}) {
      Vec3 j;
      ASSERT_TRUE(place_by_two_angles(i, k, l, d, theta1, theta2, wanted, j));
      EXPECT_NEAR(distance(i, j), d, kTolerance);
      EXPECT_NEAR(angleAt(i, k, j), theta1, kTolerance);
      EXPECT_NEAR(angleAt(i, l, j), theta2, kTolerance);
      EXPECT_GT(wanted * det(k - i, l - i, j - i), 0.0);
      if (wanted == sign) {
        EXPECT_NEAR(distance(j, truth), 0.0, 1e-7);
      }
    }
  }
}

// The angle is rounded through float, so 120 degrees at both k and l, whose exact answer lies in
// the plane, may ask for a slightly impossible height above it; both signs must still succeed and
// land within 1e-3 of the plane.
TEST(PlaceByTwoAngles, TrigonalAnglesInSinglePrecisionLieInThePlane) {
  const Vec3 i{0, 0, 0};
  const Vec3 k{1.4, 0, 0};
  const Vec3 l{1.4 * std::cos(2 * kPi / 3), 1.4 * std::sin(2 * kPi / 3), 0};
  const double theta = static_cast<float>(2 * kPi / 3);
  for (const int sign : {1, -1}) {
    Vec3 j;
    ASSERT_TRUE(place_by_two_angles(i, k, l, 1.1, theta, theta, sign, j));
    EXPECT_NEAR(j.z, 0.0, 1e-3);
    EXPECT_NEAR(angleAt(i, k, j), theta, 1e-6);
    EXPECT_NEAR(distance(i, j), 1.1, kTolerance);
  }
}

// The distance from k equalling |k-i| plus d shows j lies on the line beyond i, not on k's side.
TEST(PlaceOnLine, ExtendsTheLine) {
  RandomGeometry random(7);
  for (int n = 0; n < 50; ++n) {
    const Vec3 i = random.point();
    const Vec3 k = random.pointAway(i, 0.5);
    const double d = random.uniform(0.8, 2.5);
    Vec3 j;
    ASSERT_TRUE(place_on_line(k, i, d, j));
    EXPECT_NEAR(distance(i, j), d, kTolerance);
    EXPECT_NEAR(distance(k, j), distance(k, i) + d, kTolerance);
  }
}

// Every case must return false, and the output must keep its starting value.
TEST(Placement, DegenerateReferencesAreRefusedAndLeaveTheOutputAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Vec3 o{0, 0, 0};
  const Vec3 x{1.5, 0, 0};
  const Vec3 two_x{3.0, 0, 0};
  const Vec3 y{0, 1.5, 0};
  const double tet = 109.5 * kRadPerDeg;
  // std::function lets each case bind a different routine with its own arguments.
  struct Case {
    const char* name;
    std::function<bool(Vec3&)> place;
  };
  // In "no direction" the angles are 0.2 rad, about 11.5 degrees, around axes 90 degrees apart; 23
  // degrees in sum cannot reach across 90, so no direction meets both.
  const Case cases[] = {
      {"torsion: l on the axis",
       [&](Vec3& j) { return place_by_torsion(two_x, x, o, 1.5, tet, 1.0, j); }},
      {"torsion: k on i", [&](Vec3& j) { return place_by_torsion(y, o, o, 1.5, tet, 1.0, j); }},
      {"torsion: l on k", [&](Vec3& j) { return place_by_torsion(x, x, o, 1.5, tet, 1.0, j); }},
      {"torsion: NaN torsion",
       [&](Vec3& j) { return place_by_torsion(y, x, o, 1.5, tet, nan, j); }},
      {"torsion: infinite length",
       [&](Vec3& j) { return place_by_torsion(y, x, o, inf, tet, 1.0, j); }},
      {"torsion: NaN reference",
       [&](Vec3& j) {
         return place_by_torsion({nan, 0, 0}, x, o, 1.5, tet, 1.0, j);
       }},
      {"two angles: k and l in line",
       [&](Vec3& j) { return place_by_two_angles(o, x, two_x, 1.5, tet, tet, 1, j); }},
      {"two angles: k and l opposite",
       [&](Vec3& j) { return place_by_two_angles(o, x, -x, 1.5, tet, tet, 1, j); }},
      {"two angles: k on i",
       [&](Vec3& j) { return place_by_two_angles(o, o, y, 1.5, tet, tet, 1, j); }},
      {"two angles: no direction",
       [&](Vec3& j) { return place_by_two_angles(o, x, y, 1.5, 0.2, 0.2, 1, j); }},
      {"two angles: NaN angle",
       [&](Vec3& j) { return place_by_two_angles(o, x, y, 1.5, nan, tet, 1, j); }},
      {"line: k on i", [&](Vec3& j) { return place_on_line(o, o, 1.5, j); }},
      {"line: NaN length", [&](Vec3& j) { return place_on_line(x, o, nan, j); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A sentinel value that any write, even a partial one, would change.
    Vec3 j{7, 8, 9};
    EXPECT_FALSE(test.place(j));
    EXPECT_EQ(j.x, 7);
    EXPECT_EQ(j.y, 8);
    EXPECT_EQ(j.z, 9);
  }
}

}  // namespace
