// Torsion angles of open-chain bonds: the torsion records and potentials of
// goodtor, the torsion-angle list and its lookup, start torsions, the
// periodic quintic spline and the extended chain torsions.
#include "dravin/prep/torsions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/taspline.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;

class Torsions : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageCapture quiet;
    loadStandardValues();
  }
  void TearDown() override {
    resetPrepState();
    releaseCurrentCT();
  }

  /// Reads and prepares `smiles`; returns the preparation's messages.
  static std::string prepare(const char* smiles, bool explicit_h = false) {
    MessageCapture capture;
    EXPECT_EQ(smilesct(smiles), 2) << smiles;
    if (explicit_h) makeHydrogensExplicit();
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    return capture.text();
  }

  static const TaBond* record(int i, int j) {
    for (const TaBond& bond : taBonds) {
      if (bond.i == std::min(i, j) && bond.j == std::max(i, j)) return &bond;
    }
    return nullptr;
  }

  static int element(int n) { return atomOf(currentCT, n).element; }
  static int neighbour(int n, int place) { return atomOf(currentCT, n).nbr[place]; }
  static bool hydrogen(int n) { return element(n) == 1; }

  /// Neighbours of n with element `z`, in neighbour order.
  static std::vector<int> neighboursOf(int n, int z) {
    std::vector<int> out;
    for (int k = 0; k < kMaxNeighbours && neighbour(n, k) != 0; ++k) {
      if (element(neighbour(n, k)) == z) out.push_back(neighbour(n, k));
    }
    return out;
  }
};

double degrees(double radians) {
  return radians * kDegPerRad;
}

/// Difference of two angles in degrees, wrapped to -180..180.
double angle_difference(double a_deg, double b_deg) {
  return std::remainder(a_deg - b_deg, 360.0);
}

// ---------------------------------------------------------------------------
// The spline.

struct SplineCase {
  const char* name;
  double (*value)(int k);
};

const SplineCase kSplineCases[] = {
    {"constant", [](int) { return 3.5; }},
    {"cosine", [](int k) { return 10.0 * std::cos(k * 10.0 * kRadPerDeg); }},
    {"single spike", [](int k) { return k == 7 ? 1000.0 : 0.0; }},
    {"irregular", [](int k) { return std::fmod(k * 37.0, 11.0) * 7.0 - 20.0; }},
};

/// p-th derivative of a piece at t.
double derivative(const double (&c)[kTaSplineOrder], double t, int p) {
  double sum = 0.0;
  for (int n = p; n < kTaSplineOrder; ++n) {
    double factor = 1.0;
    for (int m = 0; m < p; ++m) factor *= n - m;
    sum += factor * c[n] * std::pow(t, n - p);
  }
  return sum;
}

TEST(TaSpline, PassesThroughItsKnotsAndIsPeriodicAndC4) {
  for (const SplineCase& c : kSplineCases) {
    SCOPED_TRACE(c.name);
    double values[kTaSplineKnots];
    for (int k = 0; k < kTaSplineKnots; ++k) values[k] = c.value(k);
    double spline[kTaSplineKnots][kTaSplineOrder];
    fitPeriodicQuintic(values, kTaKnotSpacing, spline);
    const double h = kTaKnotSpacing;
    for (int k = 0; k < kTaSplineKnots; ++k) {
      SCOPED_TRACE(k);
      const int next = (k + 1) % kTaSplineKnots;  // interval 35 closes on knot 0
      EXPECT_NEAR(evaluateQuinticPiece(spline[k], 0.0), values[k], 1e-9);
      EXPECT_NEAR(evaluateQuinticPiece(spline[k], h), values[next], 1e-9);
      for (int p = 1; p <= 4; ++p) {
        const double scale = std::pow(h, p);  // compare in knot units
        EXPECT_NEAR(derivative(spline[k], h, p) * scale, derivative(spline[next], 0.0, p) * scale,
                    1e-7 * (1.0 + std::fabs(values[k])))
            << "derivative " << p;
      }
    }
  }
}

TEST(TaSpline, ReproducesSmoothFunctionsBetweenKnots) {
  double values[kTaSplineKnots];
  for (int k = 0; k < kTaSplineKnots; ++k) values[k] = std::cos(k * kTaKnotSpacing);
  double spline[kTaSplineKnots][kTaSplineOrder];
  fitPeriodicQuintic(values, kTaKnotSpacing, spline);
  for (int k = 0; k < kTaSplineKnots; ++k) {
    const double t = 0.37 * kTaKnotSpacing;
    EXPECT_NEAR(evaluateQuinticPiece(spline[k], t), std::cos(k * kTaKnotSpacing + t), 1e-7);
  }
}

// ---------------------------------------------------------------------------
// Torsion records.

TEST_F(Torsions, ThreeEquivalentHydrogensGiveSymmetry120AndTheGenericSp3Potential) {
  prepare("CCC", true);
  // C1 carries three hydrogens; bond C1-C2 has only hydrogen-ended
  // quadruples, so the generic entry of its hybridisations applies.
  const TaBond* bond = record(1, 2);
  ASSERT_NE(bond, nullptr);
  EXPECT_EQ(bond->symmetry, 120);
  EXPECT_EQ(bond->rigid, 0);
  ASSERT_GT(bond->nQuadruples, 0);
  ASSERT_NE(bond->quadruple[0].entry, nullptr);
  EXPECT_STREQ(bond->quadruple[0].entry->code, "sp3-sp3");
  ASSERT_TRUE(bond->hasPreferred);
  bool staggered = false;
  for (int k = 0; k < bond->nPreferred; ++k) {
    EXPECT_GE(bond->preferredAngle[k], 0);
    EXPECT_LT(bond->preferredAngle[k], 120);
    staggered = staggered || bond->preferredAngle[k] == 60;
    if (k > 0) {
      EXPECT_LE(bond->preferredEnergy[k - 1], bond->preferredEnergy[k]);
    }
  }
  EXPECT_TRUE(staggered);
  // The eclipsed torsion lies far above the staggered one.
  EXPECT_GT(taenergy(bond, 0.0), taenergy(bond, 60.0 * kRadPerDeg) + 10.0);
  EXPECT_EQ(tabond(2, 1), bond);
}

TEST_F(Torsions, DefinedDoubleBondTakesTheRigidConfigurationEntry) {
  struct Case {
    const char* smiles;
    const char* code;
    double start_deg;  ///< torsion C1-C2-C3-C4 in the list
  };
  const Case cases[] = {
      {"C/C=C/C", "E-sp2-sp2", 180.0},
      {"C/C=C\\C", "Z-sp2-sp2", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    prepare(c.smiles);
    const TaBond* bond = record(2, 3);
    ASSERT_NE(bond, nullptr);
    ASSERT_GT(bond->nQuadruples, 0);
    ASSERT_NE(bond->quadruple[0].entry, nullptr);
    EXPECT_STREQ(bond->quadruple[0].entry->code, c.code);
    EXPECT_EQ(bond->quadruple[0].score, 1000);
    EXPECT_EQ(bond->rigid, 1);
    // Energies are ten times the spline.
    TaBond loose = *bond;
    loose.rigid = 0;
    for (double angle : {10.0, 60.0, 95.0, 150.0, 200.0, 333.0}) {
      EXPECT_NEAR(taenergy(bond, angle * kRadPerDeg), 10.0 * taenergy(&loose, angle * kRadPerDeg),
                  1e-9);
    }
    ASSERT_TRUE(bond->hasPreferred);
    EXPECT_NEAR(angle_difference(bond->preferredAngle[0], c.start_deg), 0.0, 5.0);
    EXPECT_NEAR(angle_difference(degrees(getta(1, 2, 3, 4, 1)), c.start_deg), 0.0, 1e-4);
    const TorsionEntry* entry = torsionEntryOf(2, 3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flag, 1);
    EXPECT_EQ(entry->kind, 0);
    releaseCurrentCT();
  }
}

TEST_F(Torsions, CrowdedAndRingBondsGetNoRecord) {
  struct Case {
    const char* name;
    const char* smiles;
    int i, j;
  };
  const Case cases[] = {
      {"five neighbours", "CCP(F)(F)(F)F", 2, 3},
      {"ring bond", "CC1CCCCC1C", 2, 3},
      {"ring bond beside a substituent", "CC1CCCCC1C", 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.smiles);
    ASSERT_GE(bondIndexOf(c.i, c.j), 0);
    EXPECT_EQ(record(c.i, c.j), nullptr);
    EXPECT_EQ(tabond(c.i, c.j), nullptr);
    EXPECT_FALSE(preferredTa(0, c.i, c.j, 0, 0.0).has_value());
    releaseCurrentCT();
  }
}

TEST_F(Torsions, IonisedGroupsFindLibraryEntries) {
  // Bonds of the groups that are charged in water at pH 7 (and of
  // sulfonamides) find an entry of the library, by their exact key or by the
  // entries of their central bond type, before any generic fall-back; the
  // neighbours are chosen so that most exact keys are rare.
  struct Case {
    const char* name;
    const char* smiles;
    int i, j;    ///< the bond, 1-based atoms in SMILES order
    int zi, zj;  ///< their elements
  };
  const Case cases[] = {
      {"ammonium C-N", "OCC[NH+](C)CCCl", 3, 4, 6, 7},
      {"ammonium beside an aryl methylene", "Fc1ccc(cc1)C[NH+](C)C", 8, 9, 6, 7},
      {"phosphate monoester O-P", "CC(C)OP(=O)([O-])[O-]", 4, 5, 8, 15},
      {"phosphate diester O-P", "C1CCCC1OP(=O)([O-])OCC#N", 6, 7, 8, 15},
      {"phosphonate C-P", "[O-]P(=O)([O-])CC(=O)N", 2, 5, 15, 6},
      {"guanidinium C-N", "NC(=[NH2+])NCC1CC1", 2, 6, 6, 7},
      {"amidinium C-N", "CNC(=[NH2+])c1ccc(Br)cc1", 2, 3, 7, 6},
      {"sulfonamide N-S", "CC(C)NS(=O)(=O)c1ccc(Cl)cc1", 4, 5, 7, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.smiles, true);
    ASSERT_EQ(element(c.i), c.zi);
    ASSERT_EQ(element(c.j), c.zj);
    const TaBond* bond = record(c.i, c.j);
    ASSERT_NE(bond, nullptr);
    int matched = 0;
    for (int q = 0; q < bond->nQuadruples; ++q) {
      const TaQuadruple& quad = bond->quadruple[q];
      if (quad.entry == nullptr) continue;
      ++matched;
      // A first-round match (score = generalisation level) of an entry with
      // a six-digit code, not one of the named generic entries.
      EXPECT_LE(quad.score, 4) << quad.entry->code;
      EXPECT_EQ(std::strlen(quad.entry->code), 6u) << quad.entry->code;
    }
    EXPECT_GT(matched, 0);
    EXPECT_TRUE(bond->hasPreferred);
    releaseCurrentCT();
  }
}

TEST_F(Torsions, QuadrupleOffsetsFollowTheReference) {
  prepare("CC(C)C(=O)OCC", true);
  for (const TaBond& bond : taBonds) {
    SCOPED_TRACE(std::to_string(bond.i) + "-" + std::to_string(bond.j));
    int ref = -1;
    for (int q = 0; q < bond.nQuadruples && ref < 0; ++q) {
      if (bond.quadruple[q].entry != nullptr) ref = q;
    }
    if (ref < 0 || !bond.hasPreferred) continue;
    EXPECT_EQ(bond.quadruple[ref].domega, 0.0);
    for (int q = 0; q < bond.nQuadruples; ++q) {
      const TaQuadruple& quad = bond.quadruple[q];
      // domega is a whole multiple of 60 degrees within -180..180.
      const double d = std::round(degrees(quad.domega));
      EXPECT_NEAR(std::remainder(d, 60.0), 0.0, 1e-9);
      EXPECT_LE(std::fabs(d), 180.0);
      // The lowest-energy preferred angle of the quadruple is the
      // reference's minus domega.
      const auto preferred = preferredTa(quad.a, bond.i, bond.j, quad.b, 0.0);
      ASSERT_TRUE(preferred.has_value());
      double best = 0.0;
      bool found = false;
      for (int k = 0; k < bond.nPreferred; ++k) {
        if (bond.preferredEnergy[k] != bond.preferredEnergy[0]) continue;
        const double a = std::remainder(bond.preferredAngle[k] - d, 360.0);
        if (!found || std::fabs(a) > std::fabs(best)) {
          best = a;
          found = true;
        }
      }
      EXPECT_NEAR(angle_difference(degrees(*preferred), best), 0.0, 1e-9)
          << quad.a << " " << quad.b;
      // Reversing the quadruple gives the same torsion.
      EXPECT_EQ(*preferred, *preferredTa(quad.b, bond.j, bond.i, quad.a, 0.0));
    }
  }
}

TEST_F(Torsions, PreferredAngleWindowTakesTheMostExtended) {
  prepare("CCCC");
  const TaBond* bond = record(2, 3);
  ASSERT_NE(bond, nullptr);
  ASSERT_TRUE(bond->hasPreferred);
  ASSERT_GT(bond->nPreferred, 1);
  // Window 0: the lowest energy only; a wide window admits every listed
  // angle and the one of largest magnitude wins.
  const int lowest = bond->preferredEnergy[0];
  double widest = 0.0;
  for (int k = 0; k < bond->nPreferred; ++k) {
    const double a = std::remainder(bond->preferredAngle[k], 360.0);
    if (std::fabs(a) > std::fabs(widest)) widest = a;
  }
  const auto narrow = preferredTa(1, 2, 3, 4, 0.0);
  const auto wide = preferredTa(1, 2, 3, 4, 1e6);
  ASSERT_TRUE(narrow && wide);
  EXPECT_NEAR(std::fabs(degrees(*wide)), std::fabs(widest), 1e-9);
  bool narrow_is_lowest = false;
  for (int k = 0; k < bond->nPreferred; ++k) {
    if (bond->preferredEnergy[k] != lowest) continue;
    narrow_is_lowest = narrow_is_lowest || std::fabs(angle_difference(
                                               degrees(*narrow), bond->preferredAngle[k])) < 1e-9;
  }
  EXPECT_TRUE(narrow_is_lowest);
  // Energies: no record reads 0, and the potential is finite everywhere.
  EXPECT_EQ(taenergy(nullptr, 1.0), 0.0);
  for (double angle : {-7.0, -1.0, 0.0, 2.5, 6.2, 100.0, std::nan("")}) {
    EXPECT_TRUE(std::isfinite(taenergy(bond, angle))) << angle;
  }
}

TEST_F(Torsions, TraceListsTheTorsionTypes) {
  xrayStatisticsTrace = 1;
  const std::string text = prepare("CCCC");
  xrayStatisticsTrace = 0;
  EXPECT_NE(text.find("\nINFORMATION goodtor(): TA types found:\n"), std::string::npos);
  EXPECT_NE(text.find("\n--- Bond  2  3 ---"), std::string::npos) << text;
  EXPECT_NE(text.find("   Preferred TA's:\n      "), std::string::npos);
  // Without the switch, nothing.
  releaseCurrentCT();
  EXPECT_EQ(prepare("CCCC").find("goodtor"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Torsion-angle list and start torsions.

TEST_F(Torsions, TrigonalTetrahedralStartWithAHydrogenEnd) {
  // Bond C1-C2, C1 a methyl with explicit hydrogens, C2 trigonal with the
  // end f and a third substituent x. A hydrogen end starts anti to f, turned
  // by 180 degrees when x sits on a plain single bond: in an ester both
  // oxygens are conjugated (class 15), so the hydrogen eclipses the other
  // oxygen; in an aldehyde or an alkene x is a hydrogen, so the methyl
  // hydrogen eclipses the double bond.
  struct Case {
    const char* name;
    const char* smiles;
    int f;
    double expected_deg;
  };
  const Case cases[] = {
      {"ester, carbonyl end", "CC(=O)OC", 3, 180.0},
      {"ester, ether end", "CC(=O)OC", 4, 180.0},
      {"aldehyde", "CC=O", 3, 0.0},
      {"alkene", "CC=C", 3, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.smiles, true);
    ASSERT_EQ(geometryType[2], kGeomTrigonal);
    // Without a library record the rule decides.
    taBonds.clear();
    const std::vector<int> h = neighboursOf(1, 1);
    ASSERT_EQ(h.size(), 3u);
    for (int hydrogen : h) {
      EXPECT_NEAR(angle_difference(degrees(inittor(hydrogen, 1, 2, c.f)), c.expected_deg), 0.0,
                  1e-9);
      // The same bond read from the other side.
      EXPECT_NEAR(angle_difference(degrees(inittor(c.f, 2, 1, hydrogen)), c.expected_deg), 0.0,
                  1e-9);
    }
    releaseCurrentCT();
  }
}

TEST_F(Torsions, StartTorsionDefaults) {
  prepare("CCCC");
  taBonds.clear();
  // Not bonded: no bond information.
  EXPECT_DOUBLE_EQ(inittor(1, 2, 4, 3), kPi);
  // sp3-sp3 without a record: anti.
  EXPECT_DOUBLE_EQ(inittor(1, 2, 3, 4), kPi);
}

TEST_F(Torsions, GettaDerivesEverySubstituentPair) {
  prepare("CC(F)(Cl)C(=O)N", true);
  // Bond C2-C5: C2 tetrahedral with C1, F3, Cl4 (and H), C5 trigonal.
  const TorsionEntry* e = torsionEntryOf(2, 5);
  ASSERT_NE(e, nullptr);
  const double base = getta(e->a, e->i, e->j, e->b, 1);
  EXPECT_NEAR(base, std::remainder(static_cast<double>(e->value), 2 * kPi), 1e-6);
  // The three other substituents of the tetrahedral atom lie at +-120.
  std::vector<double> around;
  for (int k = 0; k < kMaxNeighbours && neighbour(e->i, k) != 0; ++k) {
    const int x = neighbour(e->i, k);
    if (x == e->j) continue;
    around.push_back(degrees(getta(x, e->i, e->j, e->b, 1)));
  }
  ASSERT_EQ(around.size(), 3u);  // C1, F and Cl; one is the reference
  int at_0 = 0, at_plus = 0, at_minus = 0;
  for (double a : around) {
    const double d = angle_difference(a, degrees(base));
    if (std::fabs(d) < 1e-4) ++at_0;
    if (std::fabs(d - 120.0) < 1e-4) ++at_plus;
    if (std::fabs(d + 120.0) < 1e-4) ++at_minus;
  }
  EXPECT_EQ(at_0, 1);
  EXPECT_EQ(at_plus, 1);
  EXPECT_EQ(at_minus, 1);
  // The other substituent of the trigonal atom lies at 180.
  for (int k = 0; k < kMaxNeighbours && neighbour(e->j, k) != 0; ++k) {
    const int y = neighbour(e->j, k);
    if (y == e->i || y == e->b) continue;
    EXPECT_NEAR(angle_difference(degrees(getta(e->a, e->i, e->j, y, 1)), degrees(base) + 180.0),
                0.0, 1e-4);
  }
  // Either direction, and the working copy.
  EXPECT_DOUBLE_EQ(getta(e->a, e->i, e->j, e->b, 1), getta(e->b, e->j, e->i, e->a, 1));
  torsionEntryOf(2, 5)->work = e->value + 0.25f;
  EXPECT_NEAR(getta(e->a, e->i, e->j, e->b, 0), base + 0.25, 1e-6);
}

TEST_F(Torsions, TetrahedralOffsetsAgreeWithMeasuredDihedrals) {
  // C2 (centre) bonded to F1, Cl3, Br4 and C5; coordinates put C5 on +z.
  prepare("FC(Cl)(Br)C");
  ASSERT_EQ(geometryType[2], kGeomTetrahedral);
  const double down = -1.0 / 3.0, side = std::sqrt(8.0 / 9.0);
  for (int handedness : {1, -1}) {
    SCOPED_TRACE(handedness);
    std::vector<double> xyz(3 * 5, 0.0);
    auto put = [&](int n, Vec3 v) { setAtomPosition(xyz.data(), n, v); };
    put(2, {0, 0, 0});
    put(5, {0, 0, 1.5});
    put(1, {side, 0, down});
    put(3, {side * std::cos(2 * kPi / 3), handedness * side * std::sin(2 * kPi / 3), down});
    put(4, {side * std::cos(4 * kPi / 3), handedness * side * std::sin(4 * kPi / 3), down});
    stereoSignsFromGeometry(xyz.data());
    const Vec3 probe{0.7, -0.4, 2.6};  // any point beyond C5, off the axis
    for (int a : {1, 3, 4}) {
      for (int x : {1, 3, 4}) {
        const double measured =
            dihedral(atomPosition(xyz.data(), x), {0, 0, 0}, {0, 0, 1.5}, probe) -
            dihedral(atomPosition(xyz.data(), a), {0, 0, 0}, {0, 0, 1.5}, probe);
        EXPECT_NEAR(std::remainder(measured - substituentOffset(2, a, x, 5), 2 * kPi), 0.0, 1e-9)
            << a << " -> " << x;
      }
    }
  }
}

TEST_F(Torsions, MissingBondWarns) {
  prepare("CCCCC");
  MessageCapture capture;
  EXPECT_EQ(getta(5, 4, 2, 1, 1), 0.0);
  EXPECT_EQ(capture.text(), "\nWARNING getta(): No TA 1-2-4-5, set 0.0\n");
}

TEST_F(Torsions, LinearSegmentsAreBridged) {
  prepare("CCC#CCC");
  // Bond C2-C3 runs into the alkyne: the entry reaches from C2 to C5.
  const TorsionEntry* across = torsionEntryOf(2, 5);
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(across->a, 1);
  EXPECT_EQ(across->b, 6);
  EXPECT_EQ(across->axisI, 3);
  EXPECT_EQ(across->axisJ, 4);
  // The bond's own atoms keep an entry too.
  const TorsionEntry* own = torsionEntryOf(2, 3);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->a, 1);
  EXPECT_EQ(own->b, 4);
  EXPECT_EQ(own->axisI, 3);
  EXPECT_EQ(own->axisJ, 2);
  // No duplicates.
  for (int m = 0; m < nTorsions; ++m) {
    for (int n = m + 1; n < nTorsions; ++n) {
      const TorsionEntry &p = torsionList[m], &q = torsionList[n];
      EXPECT_FALSE(p.a == q.a && p.i == q.i && p.j == q.j && p.b == q.b) << m << " " << n;
    }
  }
}

TEST_F(Torsions, CumulatedDoubleBondsSpanTheWholeSegment) {
  struct Case {
    const char* smiles;
    int a, i, j, b;  ///< the entry across the cumulene
    int kind;        ///< 2: ends perpendicular, 1: ends coplanar
    double abs_deg;  ///< |value|
  };
  const Case cases[] = {
      {"CC=C=CC", 1, 2, 4, 5, 2, 90.0},
      {"CC=C=C=CC", 1, 2, 5, 6, 1, 180.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    prepare(c.smiles);
    const TorsionEntry* e = torsionEntryOf(c.i, c.j);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->a, c.a);
    EXPECT_EQ(e->b, c.b);
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->bondType, 2);
    EXPECT_NEAR(std::fabs(degrees(e->value)), c.abs_deg, 1e-4);
    releaseCurrentCT();
  }
  // The sense of the perpendicular ends follows the end atom's parity.
  double sense[2];
  int k = 0;
  for (const char* smiles : {"C[C@H]=C=CC", "C[C@@H]=C=CC"}) {
    prepare(smiles);
    const TorsionEntry* e = torsionEntryOf(2, 5);
    ASSERT_NE(e, nullptr) << smiles;
    EXPECT_EQ(e->flag, 1);
    EXPECT_EQ(e->kind, 2);
    sense[k++] = degrees(e->value);
    releaseCurrentCT();
  }
  EXPECT_NEAR(std::fabs(sense[0]), 90.0, 1e-4);
  EXPECT_NEAR(sense[0], -sense[1], 1e-4);
}

TEST_F(Torsions, LongChainsStartExtended) {
  prepare("CCCCCCCC");
  for (int n = 0; n < nTorsions; ++n) {
    const TorsionEntry& e = torsionList[n];
    SCOPED_TRACE(std::to_string(e.a) + "-" + std::to_string(e.i) + "-" + std::to_string(e.j) + "-" +
                 std::to_string(e.b));
    EXPECT_EQ(e.flag, 1);
    EXPECT_EQ(e.work, e.value);
    // The backbone torsion is anti.
    EXPECT_NEAR(std::fabs(degrees(getta(e.i - 1, e.i, e.j, e.j + 1, 1))), 180.0, 1e-4);
  }
  EXPECT_EQ(nTorsions, 5);
}

TEST_F(Torsions, StretchListing) {
  torsionOutput = 1;
  const std::string text = prepare("CCCC");
  torsionOutput = 0;
  EXPECT_NE(text.find("\nstretch(): initial torsional angles: \n    1- 2( 3)-( 2) 3- 4    180.0\n"),
            std::string::npos)
      << text;
}

// ---------------------------------------------------------------------------
// Repeatability and degenerate molecules.

/// The torsion list and the torsion records as comparable values.
std::vector<double> torsion_state() {
  std::vector<double> out;
  for (int n = 0; n < nTorsions; ++n) {
    const TorsionEntry& e = torsionList[n];
    for (int v :
         {e.a, e.i, e.j, e.b, e.axisI, e.axisJ, e.bondType, e.flag, e.flagCopy, e.spare, e.kind}) {
      out.push_back(v);
    }
    out.push_back(e.value);
    out.push_back(e.work);
  }
  for (const TaBond& bond : taBonds) {
    for (int v : {bond.i, bond.j, bond.nQuadruples, bond.rigid, bond.symmetry, bond.nPreferred,
                  bond.hasPreferred}) {
      out.push_back(v);
    }
    for (int q = 0; q < bond.nQuadruples; ++q) {
      const TaQuadruple& quad = bond.quadruple[q];
      out.push_back(quad.a);
      out.push_back(quad.b);
      out.push_back(quad.score);
      out.push_back(quad.domega);
      out.push_back(quad.entry == nullptr ? -1.0 : static_cast<double>(quad.entry - TaHistograms));
    }
    for (const auto& row : bond.spline) out.insert(out.end(), std::begin(row), std::end(row));
    for (int k = 0; k < bond.nPreferred; ++k) {
      out.push_back(bond.preferredAngle[k]);
      out.push_back(bond.preferredEnergy[k]);
    }
  }
  return out;
}

TEST_F(Torsions, PreparingTwiceGivesIdenticalTorsions) {
  for (const char* smiles : {"CC(C)C(=O)OCC", "F/C=C/c1ccc(N(C)C)cc1", "CCC#CC=C=CC",
                             "[NH3+]CC(=O)N[C@@H](C)C(=O)O", "CC[N+](=O)[O-]"}) {
    SCOPED_TRACE(smiles);
    prepare(smiles);
    const std::vector<double> first = torsion_state();
    {
      MessageCapture quiet;
      prepareGeometry();
    }
    EXPECT_EQ(torsion_state(), first);
    EXPECT_GT(nTorsions, 0);
    for (int n = 0; n < nTorsions; ++n) {
      EXPECT_TRUE(std::isfinite(torsionList[n].value));
    }
    releaseCurrentCT();
  }
}

TEST_F(Torsions, OneAtomMolecule) {
  for (const char* smiles : {"C", "[Na+]"}) {
    SCOPED_TRACE(smiles);
    const std::string text = prepare(smiles);
    EXPECT_EQ(nTorsions, 0);
    EXPECT_TRUE(taBonds.empty());
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    releaseCurrentCT();
  }
}

}  // namespace
