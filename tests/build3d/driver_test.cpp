// The 3D driver's own parts: generator settings and keywords, candidate
// formation over synthetic conformer lists, fragment placement, orientation
// with the atomic masses, the conformation matcher, and the driver's paths
// that need no chain building (ring molecules, fragment messages).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/matcon.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;

// ---------------------------------------------------------------------------
// Settings.

TEST(GeneratorSettings, DefaultsAfterTheReset) {
  // Each setting is first moved off its default, so the checks after the reset show that the reset
  // wrote every one of them and not that they were never touched.
  multiConf = 1;
  maxConfs = 7;
  qualityGate = 0;
  driverOptions[50] = 3;
  conformationHistogram[4] = 2;
  resetGeneratorSettings();
  EXPECT_EQ(skip3D, 0);
  EXPECT_EQ(multiConf, 0);
  EXPECT_EQ(maxConfs, 1);
  EXPECT_EQ(qualityGate, 1);
  EXPECT_EQ(torsionOpt, 1);
  EXPECT_EQ(orient, 1);
  EXPECT_EQ(driverOptions[50], 0);
  EXPECT_EQ(conformationHistogram[4], 0);
  EXPECT_EQ(driverOutput, nullptr);
}

TEST(GeneratorSettings, Keywords) {
  // value is passed along with the keyword, setting points at the global the keyword should
  // change, and expected is what that global holds afterwards; the second "mc" row shows the same
  // keyword also sets ringConfCap, here 20 giving 80.
  struct Case {
    const char* keyword;
    int value;
    int* setting;
    int expected;
  };
  const Case cases[] = {
      {"no3d", 0, &skip3D, 1},
      {"rc", 0, &multiConf, 1},
      {"mc", 20, &maxConfs, 20},
      {"sc", 0, &simultaneous, 1},
      {"rso", 2, &ringSystemOnly, 2},
      {"ringatom", 9, &ringAtom, 9},
      {"canon", 0, &Dravin::Implementation::canonicalize, 1},
      {"q", 0, &noConfAnalysis, 1},
      {"w", 0, &qualityGate, 0},
      {"o", 0, &torsionOpt, 0},
      {"dup", 0, &allowDuplicates, 1},
      {"symoff", 0, &symmetryOff, 1},
      {"flapn", 0, &flapNitrogens, 1},
      {"ampax", 0, &amplifyAxial, 1},
      {"mc", 20, &ringConfCap, 80},
      {"timeout", 1500, &ringTimeout, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    // Every case starts from the defaults, so a keyword of an earlier row cannot leave its mark on
    // the setting checked in this one.
    resetGeneratorSettings();
    EXPECT_TRUE(setGeneratorKeyword(c.keyword, c.value));
    EXPECT_EQ(*c.setting, c.expected);
  }
  resetGeneratorSettings();
  // "wh", given with no value, changes two settings at once: restoreInputCT goes to 0 and
  // addHydrogens to 1.
  EXPECT_TRUE(setGeneratorKeyword("wh"));
  EXPECT_EQ(restoreInputCT, 0);
  EXPECT_EQ(addHydrogens, 1);
  EXPECT_FALSE(setGeneratorKeyword("nosuchkeyword"));
  // The ring builder's real-valued settings.
  resetGeneratorSettings();
  // The integer given with "rms" is scaled: 250 arrives as 0.25. "de" both switches the energy
  // window on and sets its width, 12 giving 12.0.
  EXPECT_TRUE(setGeneratorKeyword("rms", 250));
  EXPECT_DOUBLE_EQ(ringRms, 0.25);
  EXPECT_TRUE(setGeneratorKeyword("de", 12));
  EXPECT_EQ(energyWindowOn, 1);
  EXPECT_DOUBLE_EQ(energyWindow, 12.0);
  // The reset also restores the real-valued defaults and the ring conformer cap, whatever the
  // keywords above wrote.
  resetGeneratorSettings();
  EXPECT_DOUBLE_EQ(ringRms, 0.3);
  EXPECT_DOUBLE_EQ(energyWindow, 30.0);
  EXPECT_EQ(ringConfCap, 40);
  EXPECT_EQ(generatorSettings().size(), 18u);
}

// ---------------------------------------------------------------------------
// Candidate formation.

TEST(Candidates, OdometerOverTwoThreeAndOneConformers) {
  // Three lists of 2, 3 and 1 conformers give 2 * 3 * 1 = 6 combinations; only the first two lists
  // count as flexible systems, and all six fit when ten are asked. Each candidate's energy is the
  // sum of its chosen entries, e.g. choice (0,1,0) gives 0 + 1 + 5 = 6.
  const std::vector<std::vector<double>> energies = {{0.0, 2.0}, {0.0, 1.0, 3.0}, {5.0}};
  CandidateCounts counts;
  const std::vector<ConfCandidate> list = formCandidates(energies, 10, false, false, &counts);
  EXPECT_EQ(counts.combinations, 6u);
  EXPECT_EQ(counts.flexibleSystems, 2);
  EXPECT_EQ(counts.storeSize, 6);
  ASSERT_EQ(list.size(), 6u);
  // The cheapest candidate is all first entries, and sequence numbers count from 1.
  EXPECT_EQ(list.front().choice, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(list.front().sequence, 1);
  // Sums in ascending order: 5 (0,0,0), 6 (0,1,0), 7 (1,0,0), 8 (0,2,0) and
  // (1,1,0), 10 (1,2,0); the two eights in creation order.
  const std::vector<double> sums = {5, 6, 7, 8, 8, 10};
  for (std::size_t k = 0; k < list.size(); ++k) EXPECT_DOUBLE_EQ(list[k].energy, sums[k]) << k;
  EXPECT_EQ(list[3].choice, (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(list[4].choice, (std::vector<int>{1, 1, 0}));
}

TEST(Candidates, EqualEnergiesKeepCreationOrder) {
  // Every sum is 3.0, so only a stable order keeps creation order, and the last list turns
  // fastest: candidate k = 3 is choice (1,1).
  const std::vector<std::vector<double>> energies = {{1.0, 1.0, 1.0}, {2.0, 2.0}};
  const std::vector<ConfCandidate> list = formCandidates(energies, 100, false, false);
  ASSERT_EQ(list.size(), 6u);
  for (std::size_t k = 0; k < list.size(); ++k) {
    EXPECT_EQ(list[k].choice, (std::vector<int>{static_cast<int>(k) / 2, static_cast<int>(k) % 2}));
  }
}

TEST(Candidates, CacheBoundDropsTheMostExpensive) {
  // The cache may hold more than is asked: one conformer asked keeps 10, twenty keep 200, and five
  // hundred keep 1000.
  EXPECT_EQ(candidateCacheBound(1), 10);
  EXPECT_EQ(candidateCacheBound(20), 200);
  EXPECT_EQ(candidateCacheBound(500), 1000);
  std::vector<double> e(30);
  // Energies run from 30 down to 1, so the cheapest arrive last and the bounded cache of 10 must
  // drop earlier, more expensive entries to end with 1 through 10.
  for (int k = 0; k < 30; ++k) e[static_cast<std::size_t>(k)] = 30 - k;  // descending
  const std::vector<std::vector<double>> energies = {e};
  CandidateCounts counts;
  const std::vector<ConfCandidate> list = formCandidates(energies, 1, false, false, &counts);
  EXPECT_EQ(counts.storeSize, 1);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_DOUBLE_EQ(list.front().energy, 1.0);
  EXPECT_DOUBLE_EQ(list.back().energy, 10.0);
}

TEST(Candidates, StopsAfterTheCombinationLimit) {
  // 50^4 combinations: formation ends after 100001 of them.
  const std::vector<std::vector<double>> energies(4, std::vector<double>(50, 0.0));
  CandidateCounts counts;
  const std::vector<ConfCandidate> list = formCandidates(energies, 1000, false, false, &counts);
  // combinations reports the full product, 50^4, not the number actually formed.
  EXPECT_EQ(counts.combinations, 6250000u);
  ASSERT_EQ(list.size(), 1000u);
  // With all energies equal, the 1000 kept are the first 1000 created, so the last one has
  // sequence 1000.
  EXPECT_EQ(list.back().sequence, 1000);
}

TEST(Candidates, LockstepAndEmptyLists) {
  // In lockstep the lists advance together, giving three candidates; the one-entry list stays at
  // its index 0, as choice (2,0) shows.
  const std::vector<std::vector<double>> energies = {{0.0, 1.0, 2.0}, {0.0}};
  const std::vector<ConfCandidate> list = formCandidates(energies, 5, true, false);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].choice, (std::vector<int>{2, 0}));
  // A list with no conformers leaves no combination to form, so the result is empty and nothing is
  // stored.
  const std::vector<std::vector<double>> none = {{0.0}, {}};
  CandidateCounts counts;
  EXPECT_TRUE(formCandidates(none, 5, false, false, &counts).empty());
  EXPECT_EQ(counts.storeSize, 0);
}

TEST(Candidates, InformationLines) {
  MessageCapture capture;
  const std::vector<std::vector<double>> energies = {{0.0, 1.0}, {0.0, 1.0, 2.0}};
  // The fourth argument turns the information lines on; six are reported cached although only two
  // were asked.
  formCandidates(energies, 2, false, true);
  EXPECT_EQ(capture.text(),
            "INFORMATION gen3d(): 2 flexible ring system(s)\n"
            "INFORMATION gen3d(): 6 possible conformation(s)\n"
            "INFORMATION gen3d(): 6 conformation(s) cached\n");
}

// ---------------------------------------------------------------------------
// Fragments, orientation, matcher: geometry on a hand-built CT.

class DriverGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    loadStandardValues();
    resetGeneratorSettings();
  }
  // Releasing the build3d molecule and the CT state lets the next test start from an empty
  // molecule.
  void TearDown() override {
    releaseBuild3dMolecule();
    resetCTState();
  }
};

TEST_F(DriverGeometry, FragmentsFiveAngstromApart) {
  dravin_test::CTBuilder b;
  // Each atom() call adds a new atom and returns its number, so the two nitrogens are distinct
  // atoms bonded to each other.
  b.bond(b.atom(6), b.atom(8));  // fragment 1
  b.bond(b.atom(7), b.atom(7));  // fragment 2
  b.atom(17);                    // fragment 3
  b.install();
  ASSERT_EQ(currentCT->nFragments, 3);
  // Fragment 2 starts far in negative x, so its final place can only come from placefrags.
  const double xyz[] = {0, 0, 0, 1.2, 0.5, -0.3, -4, 7, 2, -3, 7, 2.5, 9, 9, 9};
  coords3D = static_cast<double*>(std::malloc(sizeof xyz));
  std::memcpy(coords3D, xyz, sizeof xyz);
  placefrags();
  // Fragment 2's minima lie 5 beyond the maxima of fragment 1.
  EXPECT_DOUBLE_EQ(std::min(coords3D[6], coords3D[9]), 1.2 + 5.0);
  EXPECT_DOUBLE_EQ(std::min(coords3D[7], coords3D[10]), 0.5 + 5.0);
  EXPECT_DOUBLE_EQ(std::min(coords3D[8], coords3D[11]), 0.0 + 5.0);
  // Fragment 3 beyond everything before it; shapes are kept.
  for (int c = 0; c < 3; ++c) {
    // The lone chlorine of fragment 3 lands 5 beyond the largest coordinate of all four earlier
    // atoms on each axis.
    EXPECT_DOUBLE_EQ(
        coords3D[12 + c],
        std::max({coords3D[c], coords3D[3 + c], coords3D[6 + c], coords3D[9 + c]}) + 5.0);
  }
  // Only a translation is applied: the nitrogens keep their x separation of -3 - (-4) = 1.0.
  EXPECT_DOUBLE_EQ(coords3D[9] - coords3D[6], 1.0);
}

/// Signed volume of atoms 2, 3, 4 about atom 1.
double chirality(const double* x) {
  // Positions are taken relative to the first atom, the carbon in the test below.
  const Vec3 c{x[0], x[1], x[2]};
  auto at = [&](int i) { return Vec3{x[3 * i], x[3 * i + 1], x[3 * i + 2]} - c; };
  return det(at(1), at(2), at(3));
}

TEST_F(DriverGeometry, OrientationAlongPrincipalAxesKeepsHandedness) {
  // A chiral CHFClBr skeleton in a general position.
  dravin_test::CTBuilder b;
  const int c = b.atom(6);
  for (int e : {9, 17, 35, 1}) b.bond(c, b.atom(e));
  b.install();
  double xyz[] = {1.0, 2.0, 3.0, 2.2, 2.5, 3.1, 0.4, 3.4, 2.2, 0.3, 0.9, 4.6, 0.9, 1.3, 2.1};
  const double before = chirality(xyz);
  orientConformation(xyz, 5);
  // A positive product means the orientation was a proper rotation and did not mirror the centre.
  EXPECT_GT(before * chirality(xyz), 0.0);
  // Centre of mass at the origin; inertia diagonal with ascending moments.
  double m[3] = {0, 0, 0};
  // Mass-weighted sums give the centre of mass and the inertia tensor of the oriented coordinates,
  // weighted with the same atomicMass the orientation uses.
  double ixx = 0, iyy = 0, izz = 0, ixy = 0, ixz = 0, iyz = 0, total = 0;
  for (int i = 0; i < 5; ++i) {
    const double w = atomicMass(currentCT->atoms[i].element);
    const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
    m[0] += w * x;
    m[1] += w * y;
    m[2] += w * z;
    total += w;
    ixx += w * (y * y + z * z);
    iyy += w * (x * x + z * z);
    izz += w * (x * x + y * y);
    ixy += w * x * y;
    ixz += w * x * z;
    iyz += w * y * z;
  }
  for (double v : m) EXPECT_NEAR(v / total, 0.0, 1e-9);
  EXPECT_NEAR(ixy, 0.0, 1e-9);
  EXPECT_NEAR(ixz, 0.0, 1e-9);
  EXPECT_NEAR(iyz, 0.0, 1e-9);
  // Ascending moments put the x axis along the smallest moment of inertia.
  EXPECT_LE(ixx, iyy);
  EXPECT_LE(iyy, izz);
}

TEST(AtomicMasses, StandardWeights) {
  EXPECT_DOUBLE_EQ(atomicMass(1), 1.008);
  EXPECT_DOUBLE_EQ(atomicMass(6), 12.01);
  EXPECT_DOUBLE_EQ(atomicMass(8), 16.00);
  EXPECT_DOUBLE_EQ(atomicMass(17), 35.45);
  EXPECT_DOUBLE_EQ(atomicMass(53), 126.90);
  EXPECT_DOUBLE_EQ(atomicMass(98), 251.00);
  // Element numbers outside 1 to 98 give a mass of 0.
  EXPECT_DOUBLE_EQ(atomicMass(0), 0.0);
  EXPECT_DOUBLE_EQ(atomicMass(99), 0.0);
  EXPECT_DOUBLE_EQ(atomicMass(130), 0.0);
  for (int z = 2; z <= 98; ++z) EXPECT_GT(atomicMass(z), atomicMass(1)) << z;
}

/// xyz rotated by `angle` about (1, 1, 1)/sqrt 3 and shifted.
std::vector<double> moved(const std::vector<double>& xyz, double angle) {
  // Rodrigues' rotation about the unit diagonal, then a fixed shift of (3, -1, 0.5); every
  // interatomic distance is kept.
  const Vec3 k = unit(Vec3{1, 1, 1});
  std::vector<double> out(xyz.size());
  for (std::size_t i = 0; i < xyz.size(); i += 3) {
    const Vec3 v{xyz[i], xyz[i + 1], xyz[i + 2]};
    const Vec3 r =
        v * std::cos(angle) + cross(k, v) * std::sin(angle) + k * dot(k, v) * (1 - std::cos(angle));
    out[i] = r.x + 3.0;
    out[i + 1] = r.y - 1.0;
    out[i + 2] = r.z + 0.5;
  }
  return out;
}

TEST_F(DriverGeometry, SuperpositionOfARigidMotion) {
  const std::vector<double> a = {0, 0, 0, 1.5, 0, 0, 2, 1.4, 0, 3.5, 1.4, 0.3};
  const std::vector<double> b = moved(a, 1.1);
  double largest = 0.0;
  // A rigid copy superposes with zero RMS and a zero largest deviation, while zero atoms give
  // kNoFit instead of a number.
  EXPECT_NEAR(superposeRms(a.data(), b.data(), nullptr, 4, &largest), 0.0, 1e-9);
  EXPECT_NEAR(largest, 0.0, 1e-9);
  EXPECT_EQ(superposeRms(a.data(), b.data(), nullptr, 0), kNoFit);
}

TEST_F(DriverGeometry, MatconFindsDuplicatesUpToMotionAndSymmetry) {
  // Ethane-like C2H2F2 skeleton: the two fluorines are one symmetry class.
  dravin_test::CTBuilder b;
  const int c1 = b.atom(6);
  const int c2 = b.atom(6);
  b.bond(c1, c2);
  const int f1 = b.atom(9);
  const int f2 = b.atom(9);
  b.bond(c1, f1).bond(c2, f2);
  b.install();
  // atomWord9 carries the class number the matcher compares, 1 for the carbons and 2 for the
  // fluorines.
  for (int i = 0; i < 4; ++i) currentCT->atoms[i].atomWord9 = i < 2 ? 1 : 2;
  // Anti conformation, and the same anti conformation with the atoms of
  // each class exchanged (the molecule turned end over end).
  const std::vector<double> anti = {0, 0, 0, 1.5, 0, 0, -0.5, 1.3, 0, 2.0, -1.3, 0};
  const std::vector<double> swapped = {1.5, 0, 0, 0, 0, 0, 2.0, -1.3, 0, -0.5, 1.3, 0};
  const std::vector<double> gauche = {0, 0, 0, 1.5, 0, 0, -0.5, 1.3, 0, 2.0, 0.65, 1.126};
  double rms = -1;
  // A first-flag of 1 empties the memory and stores anti, which is new and gives 0; the moved and
  // the class-swapped copies are reported as duplicates, and gauche is stored as a second entry,
  // so duplicates themselves are not stored.
  EXPECT_EQ(matcon(anti.data(), 4, 0.0, 1, &rms), 0);
  EXPECT_EQ(matcon(moved(anti, 0.7).data(), 4, 0.0, 0, &rms), 1);
  EXPECT_LE(rms, 0.15);
  EXPECT_EQ(matcon(moved(swapped, 2.0).data(), 4, 0.0, 0, &rms), 1);
  EXPECT_EQ(matcon(gauche.data(), 4, 0.0, 0, &rms), 0);
  EXPECT_EQ(matconMemory.size(), 2u);
  // A different energy is never a duplicate; the first-flag empties the memory.
  EXPECT_EQ(matcon(anti.data(), 4, 3.0, 0, &rms), 0);
  // Calling with the first-flag again leaves only the conformation just passed in memory.
  EXPECT_EQ(matcon(anti.data(), 4, 0.0, 1, &rms), 0);
  EXPECT_EQ(matconMemory.size(), 1u);
}

// ---------------------------------------------------------------------------
// Driver paths that need no chain building.

class DriverRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    loadStandardValues();
    resetGeneratorSettings();
  }
  void TearDown() override {
    releaseBuild3dMolecule();
    resetCTState();
    // Tests here set globals such as skip3D and multiConf, so the settings are reset after each
    // test as well as before it.
    resetGeneratorSettings();
  }
  static void load(const char* smiles) {
    ASSERT_EQ(smilesct(smiles), 2) << smiles;
    ASSERT_EQ(correct(1), 1) << smiles;
  }
};

TEST_F(DriverRuns, SkipReturnsAtOnce) {
  load("CCO");
  // With skip3D set, gen3d reports success without allocating coords3D.
  skip3D = 1;
  EXPECT_EQ(gen3d(), 1);
  EXPECT_EQ(coords3D, nullptr);
}

/// Takes the ring templates away for one test, so that a ring system cannot
/// be built whatever earlier tests of the process loaded, and puts them back
/// afterwards when they were there.
class WithoutRingTemplates {
 public:
  // had_ records whether templates were loaded, so the destructor reloads them only in that case.
  WithoutRingTemplates() : had_(nRingTemplates > 0) {
    std::free(ringTemplates);
    ringTemplates = nullptr;
    nRingTemplates = 0;
  }
  ~WithoutRingTemplates() {
    if (had_) (void)loadRingTemplates();
  }
  WithoutRingTemplates(const WithoutRingTemplates&) = delete;
  WithoutRingTemplates& operator=(const WithoutRingTemplates&) = delete;

 private:
  bool had_;
};

TEST_F(DriverRuns, RingMoleculeWithoutRingTemplatesFails) {
  // Constructed before the molecule is loaded, so the build sees no templates.
  const WithoutRingTemplates without;
  load("C1CCCCC1O");
  MessageCapture capture;
  EXPECT_EQ(gen3d(), 0);
  EXPECT_TRUE(capture.contains("ERROR gen3d(): Unable to build a 3D structure\n"))
      << capture.text();
  // After the failure coords3D and the ring systems are cleared, but the bond list stays
  // allocated.
  EXPECT_EQ(coords3D, nullptr);
  EXPECT_TRUE(ringSystems.empty());
  EXPECT_NE(bondList, nullptr);
}

TEST_F(DriverRuns, FragmentLinesAndSingleConformationForSalts) {
  const WithoutRingTemplates without;  // the ring fragment fails
  load("C1CC1.CCO");
  // Multiple conformations are asked for a two-fragment molecule; the request is refused with a
  // message, yet multiConf itself is left at 1.
  multiConf = 1;
  MessageCapture capture;
  gen3d();
  const std::string& text = capture.text();
  const std::size_t no_multi =
      text.find("ERROR gen3d(): No generation of multiple conformations for multiple fragments\n");
  const std::size_t first = text.find("   fragment 1: ");
  const std::size_t second = text.find("   fragment 2: ");
  ASSERT_NE(no_multi, std::string::npos) << text;
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(no_multi, first);
  EXPECT_LT(first, second);
  // The ring fragment fails between the two lines.
  EXPECT_LT(text.find("ERROR gen3d(): Unable to build a 3D structure\n", first), second);
  EXPECT_EQ(multiConf, 1);
  EXPECT_EQ(currentCT->nFragments, 2);
}

}  // namespace
