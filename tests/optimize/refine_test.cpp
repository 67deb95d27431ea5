// Crowded-atom refinement: the sixth-power table, counting crowded pairs, the
// choice of rotatable bonds, the bounded conformer search, the torsion-space
// energy and its gradient, and the refinement driver on hand-made crowded
// chains.
#include "dravin/optimize/refine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "dravin/optimize/state.h"
#include "support/refine_geometry.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::bondLengthDrift;
using dravin_test::coordinates;
using dravin_test::MessageCapture;

/// Prepares `smiles` without the torsion records of the library, so that
/// each test states the preferred torsions it relies on.
bool prepared(const char* smiles) {
  // Preparation is what fills taBonds from the library, so the records are dropped only after
  // prepareSmiles has succeeded; each test then adds exactly the ones it needs with addRecord.
  if (!dravin_test::prepareSmiles(smiles)) return false;
  taBonds.clear();
  return true;
}

class Refine : public ::testing::Test {
 protected:
  // The optimiser keeps its state in globals shared by every test, so it is reset both here and in
  // TearDown, and a test that sets refine_info, refine_debug or taBonds cannot leak into the next
  // one.
  void SetUp() override { resetOptimizeState(); }
  void TearDown() override {
    // TearDown runs even after a failed ASSERT inside a loop, which is why the records and
    // molecule are released here as well as at the end of each loop pass.
    taBonds.clear();
    resetOptimizeState();
    dravin_test::releaseMolecule();
  }

  /// A torsion record for bond i-j of a chain with reference ends a and b and
  /// the given preferred angles (all of energy 0, flat potential).
  static void addRecord(int a, int i, int j, int b, std::initializer_list<int> angles) {
    TaBond record;
    // A record names its bond with the lower atom first; when the caller gives i > j the reference
    // ends are swapped below so that quadruple a stays beside record.i. Example: addRecord(5, 4,
    // 3, 2, ...) stores i 3, j 4, a 2, b 5.
    record.i = std::min(i, j);
    record.j = std::max(i, j);
    record.nQuadruples = 1;
    record.quadruple[0].a = i < j ? a : b;
    record.quadruple[0].b = i < j ? b : a;
    // Angles are whole degrees kept in the order given, and nPreferred ends as their count.
    for (const int angle : angles) record.preferredAngle[record.nPreferred++] = angle;
    record.hasPreferred = 1;
    taBonds.push_back(record);
  }

  /// n-octane with every chain torsion at `torsion` degrees.
  static void octane(double torsion) {
    ASSERT_TRUE(prepared("CCCCCCCC"));
    // Eight atoms give five torsions, one for each run of four consecutive atoms, 1-2-3-4 through
    // 5-6-7-8.
    dravin_test::placeChain({1, 2, 3, 4, 5, 6, 7, 8}, std::vector<double>(5, torsion));
  }

  /// Records with three staggered values for the five inner octane bonds.
  static void octaneRecords() {
    // k from 2 to 6 covers bonds 2-3 to 6-7, each with ends k-1 and k+2, so the records describe
    // torsions 1-2-3-4 through 5-6-7-8; the terminal bonds 1-2 and 7-8 get none.
    for (int k = 2; k <= 6; ++k) addRecord(k - 1, k, k + 1, k + 2, {180, 60, -60});
  }

  static std::vector<RotatableBond> innerOctaneBonds(int count) {
    std::vector<RotatableBond> bonds;
    // Bonds start at 2-3, so count 5 returns the same five inner bonds that octaneRecords covers,
    // and smaller counts take a prefix of them.
    for (int k = 2; k < 2 + count; ++k) bonds.push_back({k, k + 1});
    return bonds;
  }
};

// Entry k holds (k/10)^6 to three significant digits: entry 15 is 1.5^6 = 11.390625, stored as
// 11.4, and entry 33 is 3.3^6, about 1291.5, stored as 1290.
TEST_F(Refine, SixthPowerTableHoldsThreeDigitValues) {
  const struct {
    int index;
    double value;
  } rows[] = {{0, 0.0},   {1, 1e-6},   {10, 1.0},    {15, 11.4},
              {20, 64.0}, {25, 244.0}, {33, 1290.0}, {160, 1.68e7}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_NEAR(kSixthPowers[row.index], row.value, 1e-9 * row.value);
  }
  for (int k = 1; k < kSixthPowerEntries; ++k) {
    const double exact = std::pow(k / 10.0, 6);
    // Rounding to three significant digits is off by at most half a unit in the third digit, which
    // is 0.5 percent of the value, hence the 0.005 bound.
    EXPECT_LE(std::fabs(kSixthPowers[k] - exact), 0.005 * exact) << k;
    // Strict increase also means no two neighbouring entries collapse to the same rounded value.
    EXPECT_GT(kSixthPowers[k], kSixthPowers[k - 1]) << k;
  }
}

TEST_F(Refine, PairAtExactlyTheLimitCountsAsCrowded) {
  ASSERT_TRUE(prepared("CCCCC"));
  // Only atoms 1 and 5 are more than three bonds apart.
  const double limit = 0.75 * (atomSize[1] + atomSize[5]);
  // Atoms 2 to 4 are spread 50 apart on the x axis and atom 1 sits at the origin, so moving atom 5
  // along x sets the 1-5 distance to exactly d; every other pair is three bonds apart or closer in
  // the graph and is not counted.
  setAtomPosition(coords3D, 2, {50.0, 0.0, 0.0});
  setAtomPosition(coords3D, 3, {100.0, 0.0, 0.0});
  setAtomPosition(coords3D, 4, {150.0, 0.0, 0.0});
  setAtomPosition(coords3D, 1, {0.0, 0.0, 0.0});
  const struct {
    double d;
    double factor;
    int expected;
  } cases[] = {
      {limit, 0.75, 1},
      {std::nextafter(limit, 10.0), 0.75, 0},
      {std::nextafter(limit, 0.0), 0.75, 1},
      {limit, 0.7, 0},
      {limit, 0.8, 1},
  };
  // The comparison is inclusive: d equal to the limit counts, one representable step above does
  // not, one step below does; with factor 0.7 the same d lies beyond the smaller limit, and with
  // 0.8 inside the larger one.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "d " << c.d << " factor " << c.factor);
    setAtomPosition(coords3D, 5, {c.d, 0.0, 0.0});
    EXPECT_EQ(count_crowded_pairs(c.factor), c.expected);
  }
  // Atoms three bonds apart never count, however close.
  setAtomPosition(coords3D, 4, {0.1, 0.0, 0.0});
  setAtomPosition(coords3D, 5, {100.0, 50.0, 0.0});
  EXPECT_EQ(count_crowded_pairs(0.75), 0);
}

// A chain with every torsion at 180 degrees has no crowded pair, so both rotbonds modes return no
// vector and rrefine reports success without touching any coordinate.
TEST_F(Refine, NoCrowdedPairMeansNoRotation) {
  for (const char* smiles : {"CCCCCCCC", "CCCCCCCCCC"}) {
    SCOPED_TRACE(smiles);
    ASSERT_TRUE(prepared(smiles));
    std::vector<int> chain;
    for (int n = 1; n <= currentCT->nAtoms; ++n) chain.push_back(n);
    // A chain of n atoms has n - 3 torsions.
    dravin_test::placeChain(chain, std::vector<double>(chain.size() - 3, 180.0));
    for (int k = 2; k + 2 <= currentCT->nAtoms; ++k)
      addRecord(k - 1, k, k + 1, k + 2, {180, 60, -60});
    const std::vector<double> before = coordinates();
    EXPECT_FALSE(rotbonds(0).has_value());
    EXPECT_FALSE(rotbonds(1).has_value());
    EXPECT_EQ(rrefine(1), 1);
    // Exact equality: any rotation, even by zero, could change the last bits of a coordinate.
    EXPECT_EQ(coordinates(), before);
    taBonds.clear();
    dravin_test::releaseMolecule();
  }
}

/// Scattered coordinates with atoms `p` and `q` 1 Angstrom apart.
void scatterWithClash(int p, int q) {
  // Atoms are spread on a helix of radius 3 rising 0.4 per atom; atom q is then put 1 Angstrom
  // along x from p.
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    setAtomPosition(coords3D, n, {3.0 * std::cos(0.9 * n), 3.0 * std::sin(0.9 * n), 0.4 * n});
  }
  setAtomPosition(coords3D, q, atomPosition(coords3D, p) + Vec3{1.0, 0.0, 0.0});
}

// Each case makes one clash between p and q; ring bonds and bonds touching a linear atom must get
// a zero flag whatever else rotbonds picks, and any_rotatable says whether some other bond is left
// to turn.
TEST_F(Refine, RingBondsAndBondsToLinearAtomsAreNeverRotated) {
  const struct {
    const char* smiles;
    int p, q;            // crowded pair
    bool any_rotatable;  // some path bond may turn
  } cases[] = {
      {"C1CCCCCCCCCC1", 1, 6, false},  // path inside a ring
      {"CCC#CCC", 1, 6, false},        // path through a linear segment
      {"CCCC#CCCC", 1, 8, true},       // linear middle, rotatable ends
      {"C1CCC(CC1)CCCCC", 2, 11, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(prepared(c.smiles));
    scatterWithClash(c.p, c.q);
    const std::optional<std::vector<int>> flags = rotbonds(1);
    ASSERT_TRUE(flags.has_value());
    bool any = false;
    // bondList holds three ints per bond, the first two being its atoms, and the flags vector is
    // indexed by the same bond number k.
    for (int k = 0; k < nBonds; ++k) {
      const int i = bondList[3 * k];
      const int j = bondList[3 * k + 1];
      // The ring bit is read from the flags atom i keeps for the neighbour slot that holds j.
      const bool ring = atomOf(currentCT, i).bondFlags[neighbourPlace(currentCT, i, j)] & kBondRing;
      const bool linear = geometryType[i] == kGeomLinear || geometryType[j] == kGeomLinear;
      if (ring || linear) {
        EXPECT_EQ((*flags)[k], 0) << i << "-" << j;
      }
      any = any || (*flags)[k] != 0;
    }
    EXPECT_EQ(any, c.any_rotatable);
    if (!c.any_rotatable) {
      const std::vector<double> before = coordinates();
      EXPECT_EQ(rrefine(1), 1) << "nothing to rotate counts as refined";
      EXPECT_EQ(coordinates(), before);
    }
    dravin_test::releaseMolecule();
  }
}

// Eclipsed or nearly eclipsed 20-carbon chains crowd many atoms; rotbonds(0) gives each bond its
// system number (0 for none) and rotbonds(1) a 0/1 flag, so the largest number counts the systems
// when they are numbered from 1 upward.
TEST_F(Refine, SystemsHoldAtMostSixFlaggedBonds) {
  for (const double torsion : {0.0, 20.0, 40.0}) {
    SCOPED_TRACE(torsion);
    ASSERT_TRUE(prepared("CCCCCCCCCCCCCCCCCCCC"));
    std::vector<int> chain;
    for (int n = 1; n <= currentCT->nAtoms; ++n) chain.push_back(n);
    dravin_test::placeChain(chain, std::vector<double>(chain.size() - 3, torsion));
    const std::optional<std::vector<int>> systems = rotbonds(0);
    const std::optional<std::vector<int>> flags = rotbonds(1);
    ASSERT_TRUE(systems.has_value());
    ASSERT_TRUE(flags.has_value());
    const int n_systems = *std::max_element(systems->begin(), systems->end());
    EXPECT_GE(n_systems, 1);
    for (int s = 1; s <= n_systems; ++s) {
      EXPECT_LE(std::count(systems->begin(), systems->end(), s), 6) << "system " << s;
    }
    for (int k = 0; k < nBonds; ++k) {
      if ((*systems)[k] != 0) {
        // Every bond placed in a system must also be flagged for rotation.
        EXPECT_EQ((*flags)[k], 1) << k;
      }
    }
    dravin_test::releaseMolecule();
  }
}

// With five preferred values per bond, n bonds have 5^n combinations: 5, 25, 125, then 625 and
// 3125, where the search stops after 145 and warns with the full count. Cases reuse the
// coordinates the previous case left, and drift is measured from each case's own start.
TEST_F(Refine, ConformerSearchStopsAfter145Combinations) {
  octane(180.0);
  for (int k = 2; k <= 6; ++k) addRecord(k - 1, k, k + 1, k + 2, {180, 60, -60, 90, -90});
  const struct {
    int bonds;
    int tried;
    bool warned;
  } cases[] = {{1, 5, false}, {2, 25, false}, {3, 125, false}, {4, 145, true}, {5, 145, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bonds);
    refine_info = 1;
    const std::vector<double> before = coordinates();
    MessageCapture capture;
    EXPECT_EQ(confanal(1, innerOctaneBonds(c.bonds), 1), c.tried);
    EXPECT_EQ(capture.contains("\nWARNING confanal(): Too many conformations: "), c.warned);
    if (c.bonds == 4) {
      EXPECT_TRUE(capture.contains("Too many conformations: 625\n"));
    }
    EXPECT_LT(bondLengthDrift(before), 1e-9);
  }
}

TEST_F(Refine, ConformerSearchSeparatesACrowdedChain) {
  octane(0.0);
  octaneRecords();
  const int crowded_before = count_crowded_pairs(0.75);
  ASSERT_GT(crowded_before, 0);
  const std::vector<double> before = coordinates();
  // Three values on five bonds make 243 combinations, so this search also stops at 145, yet the
  // best one tried still removes some crowding.
  EXPECT_EQ(confanal(1, innerOctaneBonds(5), 1), 145);
  EXPECT_LT(count_crowded_pairs(0.75), crowded_before);
  EXPECT_LT(bondLengthDrift(before), 1e-9);
  // Every turned torsion sits on one of the preferred values.
  for (int k = 1; k <= 5; ++k) {
    const double t = dravin_test::torsionDeg(k, k + 1, k + 2, k + 3);
    // The distance to 0, 180 or 60 in absolute value covers the preferred values 180, 60 and -60
    // as well as 0.
    const double off =
        std::min({std::fabs(t), std::fabs(std::fabs(t) - 180.0), std::fabs(std::fabs(t) - 60.0)});
    EXPECT_TRUE(off < 1e-6 || std::fabs(t) < 1e-6) << k << ": " << t;
  }
}

TEST_F(Refine, FirstConformationModeTakesTheFirstCombination) {
  octane(0.0);
  octaneRecords();
  MessageCapture capture;
  // Mode 0 applies the first combination at once, so only one is tried; its first value for bond
  // 2-3 is 180.
  EXPECT_EQ(confanal(0, innerOctaneBonds(2), 1), 1);
  EXPECT_TRUE(capture.contains("\nWARNING confanal(): First conformation taken\n"));
  // A torsion of 180 may be read as +180 or -180, so the expected value takes the sign of the
  // measured one.
  EXPECT_NEAR(dravin_test::torsionDeg(1, 2, 3, 4),
              180.0 * (dravin_test::torsionDeg(1, 2, 3, 4) > 0 ? 1 : -1), 1e-6);
}

TEST_F(Refine, RefinementRemovesTheCrowdingOfAnEclipsedChain) {
  // The same eclipsed octane is refined once with staggered records and once with none, where only
  // generic potentials drive the rotation; both must end with no crowded pair and no rrefine
  // warning.
  for (const bool with_records : {true, false}) {
    SCOPED_TRACE(with_records ? "library values" : "generic potentials only");
    octane(0.0);
    if (with_records) octaneRecords();
    const std::vector<double> before = coordinates();
    ASSERT_GT(count_crowded_pairs(0.75), 0);
    MessageCapture capture;
    EXPECT_EQ(rrefine(1), 1);
    EXPECT_EQ(count_crowded_pairs(0.75), 0);
    EXPECT_LT(bondLengthDrift(before), 1e-9);
    EXPECT_FALSE(capture.contains("WARNING rrefine()"));
    taBonds.clear();
    dravin_test::releaseMolecule();
  }
}

TEST_F(Refine, RefinementWithTheLibraryRecordsOfTheMolecule) {
  // The torsion records goodtor gives these molecules during preparation.
  const struct {
    const char* smiles;
    double torsion;
  } cases[] = {{"CCCCCCCC", 0.0}, {"CCCCCCCCCC", 10.0}, {"CCCCOCCCC", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(dravin_test::prepareSmiles(c.smiles));
    // GTEST_SKIP ends the whole test, including the remaining cases, when preparation gives no
    // records.
    if (taBonds.empty()) GTEST_SKIP() << "the preparation made no torsion records";
    // The inner bond 4-5 must have a record, so the library values are really in use.
    ASSERT_NE(tabond(4, 5), nullptr);
    std::vector<int> chain;
    for (int n = 1; n <= currentCT->nAtoms; ++n) chain.push_back(n);
    dravin_test::placeChain(chain, std::vector<double>(chain.size() - 3, c.torsion));
    const std::vector<double> before = coordinates();
    ASSERT_GT(count_crowded_pairs(0.75), 0);
    MessageCapture capture;
    EXPECT_EQ(rrefine(1), 1);
    EXPECT_EQ(count_crowded_pairs(0.75), 0);
    EXPECT_LT(bondLengthDrift(before), 1e-9);
    dravin_test::releaseMolecule();
  }
}

TEST_F(Refine, RemainingCrowdingIsAWarningAndZero) {
  // A clash across a ring: nothing can turn.
  ASSERT_TRUE(prepared("C1CCCCCCCCCC1"));
  // In an eleven-membered ring every bond is a ring bond, so the clash between atoms 1 and 6
  // cannot be relieved; rrefine(0) returns 0 and reports the one remaining pair.
  scatterWithClash(1, 6);
  MessageCapture capture;
  EXPECT_EQ(rrefine(0), 0);
  EXPECT_TRUE(capture.contains("\nWARNING rrefine(): 1 pair(s) of crowded atoms\n"));
}

// refine_info enables the INFORMATION lines and the opttor begin and end lines, refine_debug the
// CONFORMER_ lines; each switch must add only its own lines.
TEST_F(Refine, MessagesFollowTheSwitches) {
  const struct {
    int info, debug;
    std::vector<const char*> present, absent;
  } cases[] = {
      {0, 0, {}, {"INFORMATION", "CONFORMER_", "Begin opttor", "End "}},
      {1,
       0,
       {"\nINFORMATION rotbonds(): Bond descriptors\n", "\nINFORMATION rotbonds(): Crowded atoms\n",
        "\nINFORMATION rrefine(): System 1: ", " bond(s) to be rotated\n", " conformer(s)\n",
        "Begin opttor(): ", "End "},
       {"CONFORMER_"}},
      {0, 1, {"CONFORMER_energy_", "CONFORMER_taken: energy "}, {"INFORMATION"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "info " << c.info << " debug " << c.debug);
    octane(0.0);
    octaneRecords();
    refine_info = c.info;
    refine_debug = c.debug;
    MessageCapture capture;
    // Only the trace lines are checked here; whether octane ends crowded is not.
    (void)rrefine(1);
    for (const char* text : c.present) EXPECT_TRUE(capture.contains(text)) << text;
    for (const char* text : c.absent) EXPECT_FALSE(capture.contains(text)) << text;
    taBonds.clear();
    dravin_test::releaseMolecule();
  }
}

// Each case checks the analytic gradient against central differences with step 1e-6, whose error
// is of order h squared, within a relative tolerance of 1e-5; an empty span is passed where no
// gradient is wanted.
TEST_F(Refine, TorsionSpaceGradientMatchesFiniteDifferences) {
  const struct {
    const char* smiles;
    std::vector<RotatableBond> bonds;
    std::vector<std::array<int, 4>> records;  // a, i, j, b of library bonds
  } cases[] = {
      {"CCCCCCCC", {{2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}, {}},
      {"CCCCCCCC", {{2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}, {{2, 3, 4, 5}}},
      // Amide bond with a library record (wall) beside generic bonds.
      {"CC(=O)NCCC(=O)NCC",
       {{2, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 9}, {9, 10}},
       {{1, 2, 4, 5}, {7, 9, 10, 11}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(prepared(c.smiles));
    std::vector<int> chain;
    for (int n = 1; n <= currentCT->nAtoms; ++n) chain.push_back(n);
    // Heavy atoms as a tight chain in SMILES order; the carbonyl oxygens sit
    // on the chain too, which gives an odd but valid geometry for the test.
    dravin_test::placeChain(chain, std::vector<double>(chain.size() - 3, 20.0));
    // Each listed bond gets a record with the single preferred value 180.
    for (const auto& r : c.records) addRecord(r[0], r[1], r[2], r[3], {180});
    // A TorsionSpace has one variable per bond passed, which the size check confirms.
    TorsionSpace space(c.bonds);
    ASSERT_EQ(space.size(), static_cast<int>(c.bonds.size()));
    for (const double shift : {0.0, 0.4, -1.3}) {
      std::vector<double> theta(c.bonds.size());
      // cos(1.7 k) gives each variable a different offset, and shift 0 evaluates the unturned
      // geometry.
      for (std::size_t k = 0; k < theta.size(); ++k) theta[k] = shift * std::cos(1.7 * k);
      std::vector<double> gradient(theta.size());
      const double e = space.energy(theta, gradient);
      ASSERT_TRUE(std::isfinite(e));
      for (std::size_t k = 0; k < theta.size(); ++k) {
        const double h = 1e-6;
        std::vector<double> up = theta, down = theta;
        up[k] += h;
        down[k] -= h;
        const double numeric = (space.energy(up, {}) - space.energy(down, {})) / (2.0 * h);
        EXPECT_NEAR(gradient[k], numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
            << "variable " << k << " shift " << shift;
      }
    }
    taBonds.clear();
    dravin_test::releaseMolecule();
  }
}

TEST_F(Refine, TorsionOptimisationLowersTheEnergyReproducibly) {
  octane(15.0);
  const std::vector<RotatableBond> bonds = innerOctaneBonds(5);
  const std::vector<double> start = coordinates();
  // With all offsets zero the energy is that of the current coordinates, so a fresh TorsionSpace
  // built after opttor measures the new geometry.
  const double e_start = TorsionSpace(bonds).energy(std::vector<double>(5, 0.0), {});
  opttor(bonds);
  const std::vector<double> first = coordinates();
  EXPECT_LT(TorsionSpace(bonds).energy(std::vector<double>(5, 0.0), {}), e_start);
  EXPECT_LT(bondLengthDrift(start), 1e-9);
  // Putting the start coordinates back and optimising again must give bitwise the same result, so
  // the run depends on nothing but its input.
  std::copy(start.begin(), start.end(), coords3D);
  opttor(bonds);
  EXPECT_EQ(coordinates(), first);
}

}  // namespace
