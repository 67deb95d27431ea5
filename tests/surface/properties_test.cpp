// Property values on the surface points and their autocorrelation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/surface/surface.h"
#include "surface/surface_fixture.h"

namespace {

using namespace Dravin::Implementation;
using surface_test::SurfaceTest;

// Adds threeAtoms, which places C, O and N at fixed positions, requires one surface with more than
// 100 points, and stores per-atom charges and hydrophobicities in atom order.
class PropertyTest : public SurfaceTest {
 protected:
  /// Three atoms with points, charges q and hydrophobicities f.
  void threeAtoms() {
    place({6, 8, 7}, {{0, 0, 0}, {1.3, 0.2, 0}, {-0.8, 1.0, 0.4}});
    ASSERT_EQ(spheres(), 1);
    // Requiring many points lets the tests that check every 37th or 41st point still reach several
    // points.
    ASSERT_GT(points(), 100);
    addAtomProperty(kChargeProperty, {0.3, -0.5, 0.2});
    addAtomProperty(kHydrophobicityProperty, {0.4, -0.7, 0.1});
  }
};

TEST_F(PropertyTest, ElectrostaticPotentialIsCoulombOverTheDielectric) {
  threeAtoms();
  propertySettings.dielectric = 1.0;
  ASSERT_EQ(elstat(), 1);
  const std::vector<double> unit_eps = allValues();
  const std::vector<Vec3> xyz = allPoints();
  const double q[] = {0.3, -0.5, 0.2};
  for (std::size_t k = 0; k < xyz.size(); k += 37) {
    double expected = 0.0;
    // Atoms are numbered from 1 in coords3D, so charge q[i] belongs to atom i+1.
    for (int i = 0; i < 3; ++i) expected += q[i] / distance(xyz[k], atomPosition(coords3D, i + 1));
    // The expected value is 332.0637 times the sum of q/r over the three atoms, at dielectric 1.
    EXPECT_NEAR(unit_eps[k], 332.0637 * expected, 1e-9);
  }
  propertySettings.dielectric = 2.0;
  ASSERT_EQ(elstat(), 1);
  const std::vector<double> double_eps = allValues();
  // Doubling the dielectric must halve every point's value, not only the sampled ones.
  for (std::size_t k = 0; k < xyz.size(); ++k) EXPECT_DOUBLE_EQ(double_eps[k], 0.5 * unit_eps[k]);
}

// With no charge entry, elstat returns 0 and prints the error. An entry whose length differs from
// the atom count is not used either.
TEST_F(PropertyTest, ElectrostaticPotentialNeedsChargesForEveryAtom) {
  place({6, 8}, {{0, 0, 0}, {1.2, 0, 0}});
  ASSERT_EQ(spheres(), 1);
  ASSERT_GT(points(), 0);
  dravin_test::MessageCapture capture;
  EXPECT_EQ(elstat(), 0);
  EXPECT_EQ(capture.text(), "ERROR elstat(): No A_QTOT under ATOPROP read in\n");
  // An entry of another atom count is not the molecule's.
  addAtomProperty(kChargeProperty, {0.1, 0.2, 0.3});
  EXPECT_EQ(elstat(), 0);
  addAtomProperty(kChargeProperty, {0.1, -0.1});
  // A two-value entry matches the two atoms and is accepted, even though the three-value entry was
  // added before it.
  EXPECT_EQ(elstat(), 1);
}

// Checks both models against their formulas. Audry sums f/(1+d). Heiden takes the mean of f
// weighted by g = (1+e^-4)/(1+e^(d-4)), where g is 1 at d = 0 and about 0.51 at d = 4.
TEST_F(PropertyTest, HydrophobicityPotentials) {
  threeAtoms();
  const double f[] = {0.4, -0.7, 0.1};
  const std::vector<Vec3> xyz = allPoints();
  propertySettings.hydrophobicityModel = kHydrophobicityAudry;
  hydrophobicity();
  std::vector<double> audry = allValues();
  propertySettings.hydrophobicityModel = kHydrophobicityHeiden;
  hydrophobicity();
  std::vector<double> heiden = allValues();
  for (std::size_t k = 0; k < xyz.size(); k += 41) {
    double a = 0.0, num = 0.0, den = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double d = distance(xyz[k], atomPosition(coords3D, i + 1));
      a += f[i] / (1.0 + d);
      const double g = (1.0 + std::exp(-4.0)) / (1.0 + std::exp(d - 4.0));
      num += f[i] * g;
      den += g;
    }
    EXPECT_NEAR(audry[k], a, 1e-12);
    EXPECT_NEAR(heiden[k], num / den, 1e-12);
    // A weighted mean stays within the contributions.
    EXPECT_GE(heiden[k], -0.7);
    EXPECT_LE(heiden[k], 0.4);
  }
}

TEST_F(PropertyTest, HydrophobicityWithoutContributionsIsZero) {
  place({6, 8}, {{0, 0, 0}, {1.2, 0, 0}});
  ASSERT_EQ(spheres(), 1);
  ASSERT_GT(points(), 0);
  // Points are preset to 7.0 so that the zero check proves hydrophobicity overwrites them instead
  // of leaving them as they were.
  for (auto& s : surfaceSpheres)
    for (auto& p : s.points) p.value = 7.0;
  dravin_test::MessageCapture capture;
  hydrophobicity();
  // A missing hydrophobicity entry only warns, unlike the charge error in elstat.
  EXPECT_TRUE(capture.contains("WARNING hydrophobicity(): No A_XLOGP under ATOPROP read in"));
  for (double v : allValues()) EXPECT_EQ(v, 0.0);
}

// After tesslate, and with evaluateTriangles set, elstat must give every sphere one value per
// vertex. Each triangle's value must be the plain mean of its three vertex values.
TEST_F(PropertyTest, TriangleEvaluationFillsVerticesAndMeans) {
  threeAtoms();
  tesslate();
  surfaceSettings.evaluateTriangles = 1;
  ASSERT_EQ(elstat(), 1);
  for (const SurfaceSphere& s : surfaceSpheres) {
    ASSERT_EQ(s.vertexValues.size(), s.vertices.size());
    for (const SurfaceTriangle& t : s.triangles) {
      const double mean = (s.vertexValues[static_cast<std::size_t>(t.vertex[0])] +
                           s.vertexValues[static_cast<std::size_t>(t.vertex[1])] +
                           s.vertexValues[static_cast<std::size_t>(t.vertex[2])]) /
                          3.0;
      EXPECT_DOUBLE_EQ(t.value, mean);
    }
  }
}

// ---------------------------------------------------------------------------
// Autocorrelation.

struct Pairs {
  // One value per point, in the same order as xyz.
  std::vector<Vec3> xyz;
  std::vector<double> values;
};

/// A reference of the three forms, written from their definitions with
/// ordered loops (i <= j).
std::vector<double> reference(const Pairs& p, double dmin, double dmax, int bins, int model) {
  const std::size_t n = p.xyz.size();
  // Bin width. For example, dmin 1, dmax 13 and 12 bins give w = 1, so a distance of 3.4 lands in
  // bin floor(2.4) = 2.
  const double w = (dmax - dmin) / bins;
  double m = 0.0;
  for (double v : p.values) m += v;
  m /= n;
  // Sum of squared deviations from the mean. It is the denominator of the Moran and Geary forms.
  double s = 0.0;
  for (double v : p.values) s += (v - m) * (v - m);
  std::vector<double> sum(bins, 0.0), count(bins, 0.0);
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // j starts at i, so each unordered pair is counted once and each point is also paired with
    // itself at distance 0.
    for (std::size_t j = i; j < n; ++j) {
      const double d = distance(p.xyz[i], p.xyz[j]);
      const long k = static_cast<long>(std::floor((d - dmin) / w));
      // A distance of exactly dmax gives k = bins and falls outside, as does any distance below
      // dmin.
      if (k < 0 || k >= bins) continue;
      const double a = p.values[i], b = p.values[j];
      // Moreau uses the product, Moran the product of deviations, and Geary the squared deviation
      // of the difference a-b from m, as written here.
      sum[k] += model == kAutocorrMoreau  ? a * b
                : model == kAutocorrMoran ? (a - m) * (b - m)
                                          : ((a - b) - m) * ((a - b) - m);
      count[k] += 1.0;
      // Counts pairs over all bins. It is the Moreau normaliser.
      total += 1.0;
    }
  }
  std::vector<double> out(bins, 0.0);
  for (int k = 0; k < bins; ++k) {
    if (model == kAutocorrMoreau) {
      // Moreau divides each bin by the total number of binned pairs and by the bin width. It gives
      // 0 when no pair was binned.
      out[k] = total > 0 ? sum[k] / (total * w) : 0.0;
    } else if (sum[k] != 0.0 && count[k] != 0.0 && s != 0.0) {
      out[k] = model == kAutocorrMoran ? n * sum[k] / (2.0 * count[k] * s)
                                       : (n - 1.0) * sum[k] / (4.0 * count[k] * s);
    }
  }
  return out;
}

// A fixed linear congruential sequence, seeded with 12345, makes the points reproducible. Bits
// 8-23 of the state map to [0,1], giving points in an 8 Angstrom cube and values in [-0.6, 1.4].
Pairs scattered(int n) {
  Pairs p;
  unsigned state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65535.0;
  };
  for (int i = 0; i < n; ++i) {
    p.xyz.push_back({8.0 * next(), 8.0 * next(), 8.0 * next()});
    p.values.push_back(next() * 2.0 - 0.6);
  }
  return p;
}

// Compares autocorrelate with the reference for each form and for several windows, to a tolerance
// that grows with the size of the expected value.
TEST(Autocorrelation, EachFormFollowsItsDefinition) {
  const Pairs p = scattered(300);
  struct Case {
    const char* name;
    int model;
    double dmin, dmax;
    int bins;
  };
  const Case cases[] = {{"Moreau", kAutocorrMoreau, 1.0, 13.0, 12},
                        {"Moran", kAutocorrMoran, 1.0, 13.0, 12},
                        {"Geary", kAutocorrGeary, 1.0, 13.0, 12},
                        {"Moreau fine", kAutocorrMoreau, 0.5, 6.0, 20},
                        {"Geary from 0", kAutocorrGeary, 0.0, 10.0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> out(c.bins);
    // autocorrelate returns 1 on success and writes one value per bin into `out`.
    ASSERT_EQ(autocorrelate(p.xyz, p.values, c.dmin, c.dmax, c.bins, out.data(), c.model), 1);
    const std::vector<double> expected = reference(p, c.dmin, c.dmax, c.bins, c.model);
    for (int k = 0; k < c.bins; ++k)
      EXPECT_NEAR(out[k], expected[k], 1e-9 * (1 + std::fabs(expected[k])));
  }
}

TEST(Autocorrelation, ClusteredPointsFarApartGiveTheDefinitionsValues) {
  // Points on small spheres spread over 40 Angstrom, as a surface gives
  // them: the pair loop skips whole groups of points beyond dmax or below
  // dmin, and the count is no multiple of any group size.
  Pairs p;
  unsigned state = 777;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65535.0;
  };
  for (int cluster = 0; cluster < 23; ++cluster) {
    const Vec3 centre{40.0 * next(), 40.0 * next(), 10.0 * next()};
    // Each cluster holds between 5 and 45 points, all 1.5 Angstrom from its centre.
    const int count = 5 + static_cast<int>(40.0 * next());
    for (int k = 0; k < count; ++k) {
      const Vec3 d{next() - 0.5, next() - 0.5, next() - 0.5};
      p.xyz.push_back(centre + unit(d) * 1.5);
      p.values.push_back(next() * 2.0 - 0.7);
    }
  }
  struct Case {
    const char* name;
    int model;
    double dmin, dmax;
    int bins;
  };
  // With "Geary below 0" and w = 1, every distance d >= 0 gives k >= 2, so bins 0 and 1 stay
  // empty.
  const Case cases[] = {{"Moreau", kAutocorrMoreau, 1.0, 13.0, 12},
                        {"Moran", kAutocorrMoran, 1.0, 13.0, 12},
                        {"Geary", kAutocorrGeary, 1.0, 13.0, 12},
                        {"Moreau short", kAutocorrMoreau, 0.0, 2.5, 3},
                        {"Moran far", kAutocorrMoran, 20.0, 35.0, 6},
                        {"Geary below 0", kAutocorrGeary, -2.0, 9.0, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> out(c.bins);
    ASSERT_EQ(autocorrelate(p.xyz, p.values, c.dmin, c.dmax, c.bins, out.data(), c.model), 1);
    const std::vector<double> expected = reference(p, c.dmin, c.dmax, c.bins, c.model);
    double size = 0.0;
    for (double e : expected) size += e * e;
    // A nonzero reference keeps the comparison from passing on two all-zero vectors.
    EXPECT_GT(size, 0.0);
    for (int k = 0; k < c.bins; ++k)
      EXPECT_NEAR(out[k], expected[k], 1e-12 * (1 + std::fabs(expected[k])));
  }
}

// With dmin 0 and w = 13/12, the three self pairs land in bin 0. This gives (1+4+9)/(3*13/12),
// about 4.31, while the 50 Angstrom pairs fall beyond dmax.
TEST(Autocorrelation, MinimumDistanceZeroPutsSelfPairsInTheFirstBin) {
  // Three points far apart: only the pairs of each point with itself count.
  const Pairs p{{{0, 0, 0}, {50, 0, 0}, {0, 50, 0}}, {1.0, 2.0, -3.0}};
  std::vector<double> out(12);
  ASSERT_EQ(autocorrelate(p.xyz, p.values, 0.0, 13.0, 12, out.data(), kAutocorrMoreau), 1);
  const double w = 13.0 / 12.0;
  EXPECT_DOUBLE_EQ(out[0], (1.0 + 4.0 + 9.0) / (3.0 * w));
  for (int k = 1; k < 12; ++k) EXPECT_EQ(out[k], 0.0);
}

// Every value equals 0.37, so every bin must be 0. The 99.0 prefill shows that the bins are
// overwritten.
TEST(Autocorrelation, ConstantPropertyGivesZeroMoranAndGeary) {
  Pairs p = scattered(200);
  for (double& v : p.values) v = 0.37;
  for (int model : {kAutocorrMoran, kAutocorrGeary}) {
    SCOPED_TRACE(model);
    std::vector<double> out(12, 99.0);
    ASSERT_EQ(autocorrelate(p.xyz, p.values, 1.0, 13.0, 12, out.data(), model), 1);
    for (double v : out) EXPECT_EQ(v, 0.0);
  }
}

TEST(Autocorrelation, APairExactlyAtTheMaximumFallsInNoBin) {
  // Distances 0 (self pairs) and exactly dmax = 13 between the two points.
  const Pairs at_max{{{0, 0, 0}, {13, 0, 0}}, {1.0, 1.0}};
  std::vector<double> out(12);
  ASSERT_EQ(autocorrelate(at_max.xyz, at_max.values, 0.0, 13.0, 12, out.data(), kAutocorrMoreau),
            1);
  EXPECT_EQ(out[11], 0.0);
  const Pairs inside{{{0, 0, 0}, {12.99, 0, 0}}, {1.0, 1.0}};
  ASSERT_EQ(autocorrelate(inside.xyz, inside.values, 0.0, 13.0, 12, out.data(), kAutocorrMoreau),
            1);
  EXPECT_GT(out[11], 0.0);
}

// A lone point has only its self pair at distance 0, below dmin 1. That pair and an empty input
// must both leave every bin at 0 instead of dividing by a zero count.
TEST(Autocorrelation, NoPairInAnyBinGivesZerosNotADivisionByZero) {
  const Pairs lone{{{0, 0, 0}}, {2.0}};
  for (int model : {kAutocorrMoreau, kAutocorrMoran, kAutocorrGeary}) {
    std::vector<double> out(12, 5.0);
    ASSERT_EQ(autocorrelate(lone.xyz, lone.values, 1.0, 13.0, 12, out.data(), model), 1);
    for (double v : out) EXPECT_EQ(v, 0.0);
  }
  std::vector<double> out(4, 5.0);
  ASSERT_EQ(autocorrelate({}, {}, 1.0, 13.0, 4, out.data(), kAutocorrMoreau), 1);
  for (double v : out) EXPECT_EQ(v, 0.0);
}

// Each interval here must make autocorrelate return 0 with an "ERROR acvec(): " message: zero or
// negative bins, an empty or reversed range, NaN and infinity.
TEST(Autocorrelation, BadIntervalsAreRefused) {
  const Pairs p = scattered(10);
  struct Case {
    const char* name;
    double dmin, dmax;
    int bins;
  };
  const Case cases[] = {{"no bins", 1.0, 13.0, 0},       {"negative bins", 1.0, 13.0, -3},
                        {"dmin = dmax", 5.0, 5.0, 12},   {"dmin > dmax", 13.0, 1.0, 12},
                        {"NaN", std::nan(""), 13.0, 12}, {"infinite", 1.0, INFINITY, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> out(12, 4.0);
    dravin_test::MessageCapture capture;
    EXPECT_EQ(autocorrelate(p.xyz, p.values, c.dmin, c.dmax, c.bins, out.data(), kAutocorrMoran),
              0);
    EXPECT_TRUE(capture.contains("ERROR acvec(): ")) << capture.text();
  }
}

// One point more than kMaxSurfacePoints is refused, and the message gives both the count and the
// bound.
TEST(Autocorrelation, MorePointsThanTheBoundAreRefused) {
  const std::vector<Vec3> xyz(kMaxSurfacePoints + 1, Vec3{});
  const std::vector<double> values(kMaxSurfacePoints + 1, 1.0);
  std::vector<double> out(12);
  dravin_test::MessageCapture capture;
  EXPECT_EQ(autocorrelate(xyz, values, 1.0, 13.0, 12, out.data(), kAutocorrMoreau), 0);
  EXPECT_TRUE(capture.contains("ERROR acvec(): 60001 surface points, more than 60000"))
      << capture.text();
}

// ---------------------------------------------------------------------------
// Hydrogen-bonding potential.

class HydrogenBondTest : public SurfaceTest {
 protected:
  /// `smiles` with explicit hydrogens, coordinates per atom, prepared.
  void molecule(const char* smiles, const std::vector<Vec3>& xyz) {
    // Explicit hydrogens are needed so that each hydrogen has its own row in `xyz`.
    ASSERT_TRUE(dravin_test::installSmiles(smiles, true));
    ASSERT_EQ(currentCT->nAtoms, static_cast<int>(xyz.size()));
    setCoordinates(xyz);
    // Preparation runs only up to the planarity stage before lone pairs or potentials are asked
    // for.
    prepare_geometry_until(PrepStage::kPlanarity);
  }
  static double angle(const Vec3& a, const Vec3& centre, const Vec3& b) {
    // angleAt takes the vertex first and returns radians.
    return angleAt(centre, a, b) * kDegPerRad;
  }
};

// Water's two lone pairs sit at kLonePairDistance from O, more than 100 degrees from each hydrogen
// and 109.47 degrees apart.
TEST_F(HydrogenBondTest, WaterHasTwoTetrahedralLonePairs) {
  // O, H, H (the hydrogens follow their heavy atom).
  molecule("O", {{0, 0, 0}, {0.9572, 0, 0}, {-0.2400, 0.9266, 0}});
  ASSERT_EQ(atomOf(currentCT, 1).element, 8);
  const std::vector<LonePair> pairs = lonePairs();
  ASSERT_EQ(pairs.size(), 2u);
  const Vec3 o{0, 0, 0};
  for (const LonePair& lp : pairs) {
    EXPECT_EQ(lp.atom, 1);
    EXPECT_NEAR(distance(lp.position, o), kLonePairDistance, 1e-12);
    EXPECT_GT(angle(lp.position, o, atomPosition(coords3D, 2)), 100.0);
    EXPECT_GT(angle(lp.position, o, atomPosition(coords3D, 3)), 100.0);
  }
  EXPECT_NEAR(angle(pairs[0].position, o, pairs[1].position), 109.47, 0.01);
  // Mirror images through the H-O-H plane.
  EXPECT_NEAR(pairs[0].position.z, -pairs[1].position.z, 1e-12);
}

TEST_F(HydrogenBondTest, CarbonylOxygenHasTwoLonePairsInThePlane) {
  // C, O, H, H of formaldehyde in the xy plane.
  molecule("C=O", {{0, 0, 0}, {1.21, 0, 0}, {-0.55, 0.94, 0}, {-0.55, -0.94, 0}});
  ASSERT_EQ(atomOf(currentCT, 2).element, 8);
  const std::vector<LonePair> pairs = lonePairs();
  ASSERT_EQ(pairs.size(), 2u);
  const Vec3 o{1.21, 0, 0};
  for (const LonePair& lp : pairs) {
    EXPECT_EQ(lp.atom, 2);
    EXPECT_NEAR(lp.position.z, 0.0, 1e-12);
    // Both lone pairs lie in the molecular plane at 120 degrees to the C=O bond.
    EXPECT_NEAR(angle(lp.position, o, Vec3{0, 0, 0}), 120.0, 1e-9);
  }
}

TEST_F(HydrogenBondTest, AmmoniaLonePairPointsAwayFromTheHydrogens) {
  const double h = 0.38;
  // The hydrogens sit 0.38 below the xy plane, so the single lone pair is expected on +z, at (0,
  // 0, 1).
  molecule("N", {{0, 0, 0}, {0.94, 0, -h}, {-0.47, 0.814, -h}, {-0.47, -0.814, -h}});
  const std::vector<LonePair> pairs = lonePairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_NEAR(pairs[0].position.x, 0.0, 1e-3);
  EXPECT_NEAR(pairs[0].position.y, 0.0, 1e-3);
  EXPECT_NEAR(pairs[0].position.z, 1.0, 1e-3);
}

// Checks the sign of hbonding's values near water. Within 15 degrees and 3 Angstrom of a
// direction, the most negative value along the O-H bond must be below -1 and the largest value
// along a lone pair must be above 1.
TEST_F(HydrogenBondTest, DonorSideNegativeAcceptorSidePositive) {
  molecule("O", {{0, 0, 0}, {0.9572, 0, 0}, {-0.2400, 0.9266, 0}});
  ASSERT_EQ(spheres(), 1);
  ASSERT_GT(points(), 0);
  hbonding();
  // Points beyond a hydrogen along its O-H bond feel the donor; points along
  // a lone pair feel the acceptor.
  const std::vector<LonePair> pairs = lonePairs();
  const Vec3 lp_dir = unit(pairs[0].position);
  // Both start at 0, so if no point lies in a cone the value stays 0 and the matching check fails.
  double donor = 0.0, acceptor = 0.0;
  for (const SurfaceSphere& s : surfaceSpheres) {
    for (const SurfacePoint& p : s.points) {
      if (angle(p.position, Vec3{}, Vec3{1, 0, 0}) < 15.0 && norm(p.position) < 3.0)
        donor = std::min(donor, p.value);
      if (angle(p.position, Vec3{}, lp_dir) < 15.0 && norm(p.position) < 3.0)
        acceptor = std::max(acceptor, p.value);
    }
  }
  EXPECT_LT(donor, -1.0);
  EXPECT_GT(acceptor, 1.0);
}

}  // namespace
