// Spheres, triangulation and points of the molecular surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/release.h"
#include "dravin/surface/surface.h"
#include "surface/surface_fixture.h"

namespace {

using namespace Dravin::Implementation;
using surface_test::SurfaceTest;

TEST_F(SurfaceTest, OnlyElementsOneTo104GetASphere) {
  struct Case {
    int element;
    bool sphere;
  };
  const Case cases[] = {{0, false}, {1, true}, {6, true}, {104, true}, {105, false}, {131, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    place({c.element}, {{0, 0, 0}});
    surfaceSettings.model = kSurfaceRichards;
    ASSERT_EQ(spheres(), 1);
    EXPECT_EQ(surfaceSpheres.size(), c.sphere ? 1u : 0u);
    EXPECT_EQ(points() > 0, c.sphere);
  }
}

TEST_F(SurfaceTest, RichardsSpheresAreLargerByTheProbeAndNeverAdded) {
  // Ethane's carbons: the Conolly model fills the waist of the C-C bond.
  place({6, 6}, {{0, 0, 0}, {1.54, 0, 0}});
  surfaceSettings.model = kSurfaceConolly;
  ASSERT_EQ(spheres(), 1);
  const std::vector<SurfaceSphere> conolly = surfaceSpheres;
  EXPECT_GT(conolly.size(), 2u);
  for (std::size_t k = 2; k < conolly.size(); ++k) {
    EXPECT_EQ(conolly[k].atom, 0);
    EXPECT_GE(conolly[k].radius, 0.9);
  }
  surfaceSettings.model = kSurfaceRichards;
  ASSERT_EQ(spheres(), 1);
  ASSERT_EQ(surfaceSpheres.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(surfaceSpheres[k].atom, conolly[k].atom);
    EXPECT_DOUBLE_EQ(surfaceSpheres[k].radius, conolly[k].radius + 2.5);
  }
}

TEST_F(SurfaceTest, CreviceFillingEndsOnABenzeneRing) {
  // Six carbons and six hydrogens in a plane: the filling must stop with a
  // bounded number of added spheres, each touching its probe from outside.
  std::vector<int> elements;
  std::vector<Vec3> xyz;
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3.0;
    elements.push_back(6);
    xyz.push_back({1.39 * std::cos(a), 1.39 * std::sin(a), 0.0});
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3.0;
    elements.push_back(1);
    xyz.push_back({2.47 * std::cos(a), 2.47 * std::sin(a), 0.0});
  }
  place(elements, xyz);
  ASSERT_EQ(spheres(), 1);
  EXPECT_GT(surfaceSpheres.size(), 12u);
  EXPECT_LT(surfaceSpheres.size(), 200u);
  for (const SurfaceSphere& s : surfaceSpheres) {
    EXPECT_EQ(s.number, &s - surfaceSpheres.data());
    for (int n : s.neighbours) {
      const SurfaceSphere& o = surfaceSpheres[static_cast<std::size_t>(n)];
      EXPECT_LT(distance(s.centre, o.centre), s.radius + o.radius);
    }
  }
}

TEST_F(SurfaceTest, NotANumberCoordinatesFailTheSpheres) {
  place({6, 8}, {{0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}});
  dravin_test::MessageCapture capture;
  EXPECT_EQ(spheres(), 0);
  EXPECT_TRUE(capture.contains("ERROR spheres(): Generation of spheres failed\n"))
      << capture.text();
  EXPECT_TRUE(surfaceSpheres.empty());
}

TEST_F(SurfaceTest, SameMoleculeSamePointsEveryRun) {
  place({6, 8, 7}, {{0, 0, 0}, {1.2, 0.1, 0}, {-0.7, 1.1, 0.3}});
  ASSERT_EQ(spheres(), 1);
  const int first = points();
  const std::vector<Vec3> before = allPoints();
  // Other draws between the runs must not matter.
  for (int k = 0; k < 10; ++k) (void)std::rand();
  ASSERT_EQ(spheres(), 1);
  EXPECT_EQ(points(), first);
  const std::vector<Vec3> after = allPoints();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(after[k].x, before[k].x);
    EXPECT_EQ(after[k].y, before[k].y);
    EXPECT_EQ(after[k].z, before[k].z);
  }
}

/// The row counts of an isolated sphere's latitude-longitude grid at density
/// D: n_theta = round(sqrt(D) pi r) and n_phi = round(2 pi sqrt(D) r sin
/// theta_i), each rounded up to an even number.
std::vector<long> gridRows(double r, double density) {
  const double s = std::sqrt(density);
  long n_theta = std::lround(s * kPi * r);
  if (n_theta % 2 != 0) ++n_theta;
  std::vector<long> rows;
  for (long i = 0; i <= n_theta; ++i) {
    long n_phi = std::lround(2.0 * kPi * s * r * std::sin(i * kPi / n_theta));
    if (n_phi % 2 != 0) ++n_phi;
    rows.push_back(n_phi);
  }
  return rows;
}

TEST_F(SurfaceTest, SingleAtomHasItsLatitudeRows) {
  // The whole grid (areaCount 0) and the grid thinned to area x density
  // places (areaCount 1): n_theta + 1 rows, the two poles empty, every inner
  // row holding points.
  for (int area_count : {0, 1}) {
    SCOPED_TRACE(area_count);
    place({6}, {{0.5, -1.0, 2.0}});
    surfaceSettings.density = 10.0;
    surfaceSettings.areaCount = area_count;
    ASSERT_EQ(spheres(), 1);
    const double r = contactRadius(6);
    const std::vector<long> grid = gridRows(r, 10.0);
    const long n_theta = static_cast<long>(grid.size()) - 1;
    long places = 0;
    for (long n_phi : grid) places += n_phi;
    if (area_count) {
      EXPECT_NEAR(points(), 4.0 * kPi * r * r * 10.0, 2.0);
    } else {
      EXPECT_EQ(points(), places);
    }
    const double row = kPi / n_theta;
    std::vector<long> per_row(grid.size(), 0);
    for (const SurfacePoint& p : surfaceSpheres[0].points) {
      const Vec3 d = p.position - Vec3{0.5, -1.0, 2.0};
      EXPECT_NEAR(norm(d), r, 1e-12);
      const double theta = std::acos(d.z / r);
      EXPECT_GE(theta, 0.5 * row - 1e-12);
      EXPECT_LE(theta, kPi - 0.5 * row + 1e-12);
      EXPECT_EQ(p.atom, 1);
      ++per_row[static_cast<std::size_t>(std::lround(theta / row))];
    }
    for (std::size_t i = 0; i < grid.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_LE(per_row[i], grid[i]);
      // The thinned rows keep their share of the sphere's area: the band of
      // row i has area 4 pi r^2 sin(theta_i) tan(row / 2).
      const double share = 4.0 * kPi * r * r * 10.0 * std::sin(i * row) * std::tan(0.5 * row);
      if (area_count) {
        EXPECT_NEAR(per_row[i], share, 1.0);
      }
      if (i > 0 && i < grid.size() - 1) {
        EXPECT_GT(per_row[i], 0);
      }
    }
  }
}

TEST_F(SurfaceTest, ThinnedGridIsASubsetOfTheWholeGrid) {
  place({6, 8}, {{0, 0, 0}, {1.23, 0.2, -0.1}});
  surfaceSettings.areaCount = 0;
  ASSERT_EQ(spheres(), 1);
  ASSERT_GT(points(), 0);
  const std::vector<Vec3> whole = allPoints();
  surfaceSettings.areaCount = 1;
  ASSERT_GT(points(), 0);
  const std::vector<Vec3> thinned = allPoints();
  EXPECT_LT(thinned.size(), whole.size());
  std::size_t k = 0;
  for (const Vec3& p : thinned) {
    while (k < whole.size() && !(whole[k].x == p.x && whole[k].y == p.y && whole[k].z == p.z)) ++k;
    ASSERT_LT(k, whole.size()) << "a thinned point that the whole grid lacks";
  }
}

TEST_F(SurfaceTest, PointsPerDensityGiveTheSphereArea) {
  // A sphere keeps round(area x density) places of its grid. The whole grid
  // holds more: rounding the row and column counts up to even numbers adds
  // places, fewer as rows get longer (larger spheres, higher density).
  struct Case {
    int element;
    int model;
    double density;
    double wholeGridTolerance;
  };
  const Case cases[] = {{6, kSurfaceConolly, 10.0, 0.10},  {1, kSurfaceConolly, 10.0, 0.10},
                        {6, kSurfaceRichards, 10.0, 0.05}, {8, kSurfaceRichards, 20.0, 0.05},
                        {35, kSurfaceRichards, 5.0, 0.05}, {7, kSurfaceRichards, 40.0, 0.02},
                        {1, kSurfaceRichards, 10.0, 0.05}, {53, kSurfaceConolly, 2.5, 0.20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    place({c.element}, {{0, 0, 0}});
    surfaceSettings.areaCount = 1;
    surfaceSettings.model = c.model;
    surfaceSettings.density = c.density;
    ASSERT_EQ(spheres(), 1);
    const double r = surfaceSpheres[0].radius;
    const double area = 4.0 * kPi * r * r;
    // Rows whose grid holds fewer places than their band's share stay
    // whole; what they lack is carried on to later rows and may be left over
    // at the last pole (a point or two).
    EXPECT_NEAR(points(), area * c.density, 2.0);
    surfaceSettings.areaCount = 0;
    EXPECT_NEAR(points() / c.density, area, c.wholeGridTolerance * area);
  }
}

TEST_F(SurfaceTest, PointsPerDensityGiveTheExposedAreaOfTwoSpheres) {
  // Two overlapping spheres of radii R1, R2 at distance d: each loses a cap
  // of height R - x, x = (d^2 + R^2 - R_other^2) / (2 d) from its centre,
  // area 2 pi R (R - x). Richards spheres, so no crevice sphere is added.
  struct Case {
    int first;
    int second;
    double d;
    double density;
    double tolerance;  // relative
  };
  const Case cases[] = {{6, 6, 1.54, 10.0, 0.01},  {6, 1, 1.09, 10.0, 0.01},
                        {8, 35, 3.0, 10.0, 0.01},  {1, 1, 6.0, 10.0, 0.01},
                        {6, 6, 1.54, 40.0, 0.005}, {7, 17, 0.5, 20.0, 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "-" << c.second << " at " << c.d);
    place({c.first, c.second}, {{0.3, -0.2, 0.1}, {0.3 + 0.6 * c.d, -0.2 + 0.8 * c.d, 0.1}});
    surfaceSettings.model = kSurfaceRichards;
    surfaceSettings.density = c.density;
    ASSERT_EQ(spheres(), 1);
    ASSERT_EQ(surfaceSpheres.size(), 2u);
    const double r1 = surfaceSpheres[0].radius;
    const double r2 = surfaceSpheres[1].radius;
    ASSERT_LT(c.d, r1 + r2);
    const double x1 = (c.d * c.d + r1 * r1 - r2 * r2) / (2.0 * c.d);
    const double x2 = c.d - x1;
    const double area =
        4.0 * kPi * (r1 * r1 + r2 * r2) - 2.0 * kPi * (r1 * (r1 - x1) + r2 * (r2 - x2));
    EXPECT_NEAR(points() / c.density, area, c.tolerance * area);
  }
}

TEST_F(SurfaceTest, PointsLieOnTheirSphereAndOutsideEveryNeighbour) {
  place({6, 8, 1}, {{0, 0, 0}, {1.23, 0, 0}, {-0.6, 0.9, 0}});
  ASSERT_EQ(spheres(), 1);
  tesslate();
  ASSERT_GT(points(), 0);
  for (const SurfaceSphere& s : surfaceSpheres) {
    for (const SurfacePoint& p : s.points) {
      EXPECT_NEAR(distance(p.position, s.centre), s.radius, 1e-9);
      for (const SurfaceSphere& o : surfaceSpheres) {
        if (&o == &s) continue;
        EXPECT_GE(distance(p.position, o.centre), o.radius - 1e-9);
      }
    }
  }
}

TEST_F(SurfaceTest, TesslateCoversALoneSphereWithRegularTriangles) {
  place({6}, {{1, 2, 3}});
  ASSERT_EQ(spheres(), 1);
  tesslate();
  const SurfaceSphere& s = surfaceSpheres[0];
  // 60 triangles, two halvings of every edge: 960 triangles, 482 vertices.
  EXPECT_EQ(s.triangles.size(), 960u);
  EXPECT_EQ(s.vertices.size(), 482u);
  double area = 0.0;
  for (const SurfaceTriangle& t : s.triangles) {
    const Vec3& a = s.vertices[static_cast<std::size_t>(t.vertex[0])];
    const Vec3& b = s.vertices[static_cast<std::size_t>(t.vertex[1])];
    const Vec3& c = s.vertices[static_cast<std::size_t>(t.vertex[2])];
    area += 0.5 * norm(cross(b - a, c - a));
    EXPECT_EQ(t.flags, 0);
  }
  for (const Vec3& v : s.vertices) EXPECT_NEAR(distance(v, s.centre), s.radius, 1e-12);
  const double sphere_area = 4.0 * kPi * s.radius * s.radius;
  EXPECT_NEAR(area, sphere_area, 0.03 * sphere_area);
}

TEST_F(SurfaceTest, TesslateDropsTrianglesInsideANeighbour) {
  place({6, 6}, {{0, 0, 0}, {1.0, 0, 0}});
  surfaceSettings.model = kSurfaceRichards;
  ASSERT_EQ(spheres(), 1);
  tesslate();
  for (const SurfaceSphere& s : surfaceSpheres) {
    EXPECT_LT(s.triangles.size(), 960u);
    bool flagged = false;
    for (const SurfaceTriangle& t : s.triangles) flagged = flagged || (t.flags & kTriangleBuried);
    EXPECT_TRUE(flagged);
  }
}

TEST_F(SurfaceTest, TooManyPointsStopWithAnError) {
  place({6}, {{0, 0, 0}});
  surfaceSettings.density = 1e6;
  ASSERT_EQ(spheres(), 1);
  dravin_test::MessageCapture capture;
  EXPECT_GT(points(), kMaxSurfacePoints);
  EXPECT_TRUE(capture.contains("ERROR points(): ")) << capture.text();
  surfaceSettings.density = 0.0;
  EXPECT_EQ(points(), 0);
}

TEST_F(SurfaceTest, ReleaseOfTheMoleculeFreesTheSurface) {
  place({6}, {{0, 0, 0}});
  ASSERT_EQ(spheres(), 1);
  addAtomProperty(kChargeProperty, {0.1});
  Dravin::release_molecule_state();
  EXPECT_TRUE(surfaceSpheres.empty());
  EXPECT_TRUE(atomProperties.empty());
}

}  // namespace
