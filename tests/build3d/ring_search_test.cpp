// Ring records, template assignment and the symbolic ring conformer search
// on prepared molecules read from SMILES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "build3d/chain_fixture.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/queries.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/torsions.h"

namespace dravin_test {
namespace {

using namespace Dravin::Implementation;

/// A prepared molecule (hydrogens implicit unless asked) with the ring
/// templates loaded and the search state released afterwards.
class RingSearch : public ::testing::Test {
 protected:
  // Ring templates are loaded only when none are in memory, so the library is read once and then
  // shared by every later test. The capture keeps any messages from loading out of the test
  // output.
  void SetUp() override {
    MessageCapture quiet;
    if (nRingTemplates == 0) (void)loadRingTemplates();
  }
  // Releases the ring records and symbolic conformers after each test, so no search state carries
  // over into the next one.
  void TearDown() override { releaseRingSearch(); }

  // Releases any earlier search and clears the substituent values before the new molecule is read.
  // This way computeSubstituentValues and prepare_ring_records start from an empty state. The
  // result is that of fromSmiles, false on unreadable SMILES.
  bool load(const char* smiles, bool explicit_h = false) {
    releaseRingSearch();
    substituentValues.clear();
    return molecule_.fromSmiles(smiles, explicit_h);
  }
  /// Loads `smiles` and prepares the ring records; false on failure.
  bool prepare(const char* smiles, bool explicit_h = false) {
    if (!load(smiles, explicit_h)) return false;
    MessageCapture quiet;
    // prepare_ring_records reports success as a nonzero value. Its messages are captured so that
    // an expected failure stays silent.
    return prepare_ring_records() != 0;
  }

  ChainMolecule molecule_;
};

// Returns the first record of the given size, or nullptr if there is none. In naphthalene both
// rings are six-rings, so the earlier record is the one checked.
const RingRecord* record_of_size(int n) {
  for (const RingRecord& r : ringRecords)
    if (r.size == n) return &r;
  return nullptr;
}

// Gives the name of the template behind the best-ranked candidate, or an empty string when the
// record has no candidates.
std::string first_candidate(const RingRecord& r) {
  return r.candidates.empty() ? "" : r.candidates.front().source->name;
}

// ---------------------------------------------------------------------------
// Template assignment.

struct GammaCase {
  const char* smiles;
  int size;
  // Expected gamma value of the ring record, compared exactly.
  int gamma;
  const char* first;  ///< best ranked candidate, "" not checked
};

// For each molecule, checks the gamma of one ring, optionally the best template, and that the
// candidate list is ranked in ascending order.
TEST_F(RingSearch, GammaAndFirstCandidate) {
  const GammaCase cases[] = {
      {"C1CCCCC1", 6, 24, "chair"},
      {"C1=CCCCC1", 6, 22, ""},
      {"O=C1CCCCC1", 6, 23, "chair_co"},
      {"C1CCCC1", 5, 20, ""},
      {"C1=CCCC1", 5, 18, ""},
      {"c1ccccc1", 6, 18, "planar_3db"},
      {"C1CC1", 3, 12, "planar"},
      {"C1CCCCCC1", 7, 28, ""},
      {"c1ccc2ccccc2c1", 6, 18, "planar_3db"},
  };
  for (const GammaCase& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(prepare(c.smiles));
    const RingRecord* r = record_of_size(c.size);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->gamma, c.gamma);
    // An empty expected name skips the template check.
    if (*c.first != '\0') {
      EXPECT_EQ(first_candidate(*r), c.first);
    }
    // The best candidates are of the ring's own gamma when one exists.
    EXPECT_LT(r->candidates.front().rank, 1000);
    // Ranks never decrease along the list, so the best candidates come first.
    for (std::size_t i = 1; i < r->candidates.size(); ++i)
      EXPECT_LE(r->candidates[i - 1].rank, r->candidates[i].rank);
  }
}

// For cyclohexene, the best symbolic conformer should use a gamma-22 template whose torsion at the
// double bond stays within 3 degrees of planar.
TEST_F(RingSearch, CyclohexeneTemplatesOfGamma22FitTheDoubleBond) {
  ASSERT_TRUE(prepare("C1=CCCCC1"));
  const RingRecord& r = ringRecords.front();
  int db = -1;
  for (int k = 0; k < r.size; ++k)
    if (r.planarb[static_cast<std::size_t>(k)] == 1) db = k;
  ASSERT_GE(db, 0);
  MessageCapture quiet;
  ASSERT_GT(symbolic_search(), 0);
  const SymbolicConformer& best = symbolicConformers.front();
  EXPECT_EQ(best.templates[0]->gamma, 22);
  // torsions[0] holds ring 0's torsions in whole degrees, one per ring bond, so index db is the
  // torsion about the double bond.
  EXPECT_LE(std::abs(best.torsions[0][static_cast<std::size_t>(db)]), 3);
}

// Every chair candidate of cyclohexane has all six torsions at plus or minus 60, and the default
// list holds no starred templates.
TEST_F(RingSearch, OrientedCopiesAreDistinctAndKeepTheTemplate) {
  ASSERT_TRUE(prepare("C1CCCCC1"));
  const RingRecord& r = ringRecords.front();
  int chairs = 0;
  for (const TemplateCandidate& c : r.candidates) {
    if (std::string(c.source->name) != "chair") continue;
    ++chairs;
    // Only the magnitude is checked, because the signs alternate around a chair.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(std::abs(c.torsion[k]), 60);
  }
  // A chair reads the same from every other atom and in both directions:
  // two distinct sequences, mirror images of each other.
  EXPECT_EQ(chairs, 2);
  for (const TemplateCandidate& c : r.candidates) EXPECT_EQ(c.starred, 0);
}

// Counts starred candidates before and after add_starred_candidates, which also raises the
// extendedTemplates flag from 0 to 1.
TEST_F(RingSearch, StarredTemplatesJoinOnlyWithTheExtendedList) {
  ASSERT_TRUE(prepare("C1CCCCC1"));
  const auto starred = [] {
    int n = 0;
    for (const TemplateCandidate& c : ringRecords.front().candidates) n += c.starred;
    return n;
  };
  EXPECT_EQ(starred(), 0);
  EXPECT_EQ(extendedTemplates, 0);
  add_starred_candidates();
  EXPECT_EQ(extendedTemplates, 1);
  EXPECT_GT(starred(), 0);
  const auto& cands = ringRecords.front().candidates;
  // After the starred templates are merged in, the candidates must still be in ascending rank
  // order.
  for (std::size_t i = 1; i < cands.size(); ++i) EXPECT_LE(cands[i - 1].rank, cands[i].rank);
}

// In tetralin, the benzene ring has all six bonds held planar. The saturated ring has only the
// shared aromatic bond held planar, which gives it gamma 22, the value of cyclohexene.
TEST_F(RingSearch, AromaticBondsAreHeldPlanar) {
  ASSERT_TRUE(prepare("c1ccc2c(c1)CCCC2"));
  const RingRecord* benzene = nullptr;
  const RingRecord* saturated = nullptr;
  for (const RingRecord& r : ringRecords) {
    int planar = 0;
    // Counts the bonds of this ring that are flagged planar (value 1).
    for (int c : r.planarb) planar += c == 1 ? 1 : 0;
    if (planar == 6) benzene = &r;
    if (planar == 1) saturated = &r;
  }
  ASSERT_NE(benzene, nullptr);
  ASSERT_NE(saturated, nullptr);  // only the fused aromatic bond
  EXPECT_EQ(saturated->gamma, 22);
  MessageCapture quiet;
  int row = -1;
  // row receives the first tolerance row at which the search succeeded. 0 means the strictest row
  // was enough.
  ASSERT_GT(symbolic_search(&row), 0);
  EXPECT_EQ(row, 0);
  const SymbolicConformer& best = symbolicConformers.front();
  for (std::size_t r = 0; r < ringRecords.size(); ++r) {
    if (&ringRecords[r] != benzene) continue;
    // Every torsion of the aromatic ring in the best conformer must be exactly 0.
    for (int t : best.torsions[r]) EXPECT_EQ(t, 0);
  }
}

// planarb gives the configuration of a ring double bond: -1 for a trans descriptor, and 1 for cis
// or for a bond without descriptors.
TEST_F(RingSearch, DoubleBondConfigurationsInLargerRings) {
  struct Case {
    const char* smiles;
    int expected;
  };
  const Case cases[] = {{"C1CCC/C=C/CC1", -1}, {"C1CCC/C=C\\CC1", 1}, {"C1CCCC=CCC1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(prepare(c.smiles));
    const RingRecord& r = ringRecords.front();
    int found = 0;
    for (int k = 0; k < r.size; ++k) {
      const int u = r.atoms[static_cast<std::size_t>(k)];
      const int v = r.atoms[static_cast<std::size_t>(k) + 1];
      // Only the record's entry at the double bond is kept. Bonds of order other than 2 leave
      // found unchanged.
      if (bond_order_between(currentCT, u, v) == 2) found = r.planarb[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(found, c.expected);
  }
}

// An eight-ring with a trans double bond fails with the two-line combine error. A nine-ring
// succeeds, and its trans bond gets a torsion of at least 150 degrees.
TEST_F(RingSearch, TransDoubleBondsNeedATemplateNear180) {
  // The library has no eight-ring torsion of 150 degrees or more, but
  // nine-ring templates with one.
  ASSERT_TRUE(prepare("C1CCC/C=C/CC1"));
  {
    MessageCapture capture;
    EXPECT_EQ(symbolic_search(), 0);
    EXPECT_TRUE(capture.contains("\nERROR ringfrag(): Can't combine the templates.\n"));
    EXPECT_TRUE(capture.contains("                  Probably erroneous stereo descriptors.\n"));
  }
  ASSERT_TRUE(prepare("C1CCC/C=C/CCC1"));
  MessageCapture quiet;
  int row = -1;
  ASSERT_GT(symbolic_search(&row), 0);
  const RingRecord& r = ringRecords.front();
  for (int k = 0; k < r.size; ++k) {
    // Only bonds marked trans (-1) need the large torsion.
    if (r.planarb[static_cast<std::size_t>(k)] == -1) {
      EXPECT_GE(std::abs(symbolicConformers.front().torsions[0][static_cast<std::size_t>(k)]), 150);
    }
  }
}

// Setting the template count to zero makes the library look empty. The count is restored right
// after the call, so later tests still see the loaded templates.
TEST_F(RingSearch, MissingTemplatesAreReported) {
  ASSERT_TRUE(load("C1CCCCC1"));
  MessageCapture capture;
  const int saved = nRingTemplates;
  nRingTemplates = 0;
  const int ok = prepare_ring_records();
  nRingTemplates = saved;
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(capture.contains("\nERROR alltempl(): Missing ring template for "));
}

// ---------------------------------------------------------------------------
// Substituent values and Pitzer inputs.

TEST_F(RingSearch, SubstituentValuesByAtomEnvironment) {
  struct Case {
    const char* smiles;
    int atom;
    int stored;  ///< round(10 x value)
  };
  const Case cases[] = {
      {"CC(C)(C)C", 2, 125},  // quaternary carbon
      {"CC(C)C", 2, 44},      // tertiary carbon
      {"CCC", 2, 38},         // methylene
      {"C", 1, 18},           // methane
      {"CC(=O)O", 2, 42},     // carboxyl carbon, two oxygens
      {"CC=O", 2, 17},        // carbonyl carbon, one oxygen
      {"C#N", 1, 4},          // linear carbon
      {"CO", 2, 10},          // hydroxyl oxygen
      {"COC", 2, 17},         // ether oxygen
      {"C=O", 2, 8},          // carbonyl oxygen
      {"CF", 2, 4},
      {"CCl", 2, 10},
      {"CBr", 2, 12},
      {"CI", 2, 14},
      {"CN(C)C", 2, 44},         // tertiary amine
      {"C[N+](C)(C)C", 2, 125},  // quaternary ammonium
      {"C[N+](=O)[O-]", 2, 23},  // nitro nitrogen
      {"CS(C)(=O)=O", 2, 52},    // sulfone: two oxygens
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(load(c.smiles));
    computeSubstituentValues();
    // Guards the index before reading the value, so a short vector fails the case cleanly instead
    // of reading out of range.
    ASSERT_GT(substituentValues.size(), static_cast<std::size_t>(c.atom));
    EXPECT_EQ(substituentValues[static_cast<std::size_t>(c.atom)], c.stored);
  }
}

// A nitrogen counts as invertible when it is pyramidal and has an exocyclic heavy neighbour. Ring
// NH, amide nitrogen and a bridgehead with three ring bonds do not count.
TEST_F(RingSearch, InvertibleNitrogens) {
  struct Case {
    const char* smiles;
    int atom;
    bool invertible;
  };
  const Case cases[] = {
      {"CN1CCCCC1", 2, true},        // one exocyclic bond to carbon, two ring bonds
      {"N1CCCCC1", 1, false},        // no exocyclic heavy atom
      {"CN(C)C", 2, true},           // open-chain amine
      {"CC(=O)N1CCCCC1", 4, false},  // amide: trigonal
      {"C1CN2CCN1CC2", 3, false},    // bridgehead: three ring bonds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(load(c.smiles));
    EXPECT_EQ(is_invertible_nitrogen(c.atom), c.invertible);
  }
}

// Checks pitzer_term on a six-ring with one entry per Pitzer field. The expected values form
// plateaus near 0 and plus or minus 60, joined by straight ramps. For example, torsion 28 lies 18
// of the 35 degrees from the 0 plateau's edge (10) to the +60 plateau's edge (45). That gives 10 +
// 18/35 × 50 ≈ 35.7. On the minus side, 10 + 18/35 × 90 ≈ 56.3. Torsion 420 is treated as 60.
TEST(PitzerTerm, PlateausAndRamps) {
  RingRecord r;
  r.size = 6;
  r.pitzerZero = {10};
  r.pitzerPlus = {40};
  r.pitzerPlus2 = {20};
  r.pitzerMinus = {100};
  r.pitzerMinus2 = {0};
  struct Case {
    int torsion;
    double term;
  };
  const Case cases[] = {
      {0, 10},    {10, 10},   {-10, 10},   {60, 60},   {45, 60},    {75, 60},  {-60, 100},
      {-45, 100}, {-75, 100}, {120, 10},   {-140, 10}, {110, 10},   {141, 0},  {180, 0},
      {-180, 0},  {28, 35.7}, {-28, 56.3}, {92, 35.7}, {-92, 56.3}, {420, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.torsion);
    // The tolerance of 1.0 allows for the rounding in the interpolated values.
    EXPECT_NEAR(pitzer_term(r, 0, static_cast<int>(c.torsion)), c.term, 1.0);
  }
}

/// Dihedral of the exocyclic substituent x of ring member k (its ring
/// neighbours before and after) toward the member two further on, from the
/// ring torsion of the conformer, in degrees.
double substituent_torsion(const RingRecord& r, const std::vector<int>& torsions, int k, int x) {
  // Takes the previous ring member (wrapped, so k = 0 uses the last member), the member itself and
  // the next one. These give the frame in which the substituent's offset from the ring torsion is
  // measured.
  const int a1 = r.atoms[static_cast<std::size_t>((k + r.size - 1) % r.size)];
  const int a = r.atoms[static_cast<std::size_t>(k)];
  const int b = r.atoms[static_cast<std::size_t>(k + 1)];
  const double ring = torsions[static_cast<std::size_t>(k)] * kRadPerDeg;
  // The ring torsion is an integer in degrees, so it is turned into radians before the offset is
  // added. The sum is wrapped into one turn and returned in degrees.
  return wrapAngle(ring + substituentOffset(a, a1, x, b)) * kDegPerRad;
}

// For each monosubstituted cyclohexane, the best conformer must be the strain-free chair with the
// substituent anti (above 150 degrees, equatorial). An axial chair (below 90 degrees) must also be
// present, with higher energy and Pitzer strain.
TEST_F(RingSearch, MonosubstitutedCyclohexanePrefersTheEquatorialChair) {
  const char* const smiles[] = {"CC1CCCCC1", "CC(C)(C)C1CCCCC1", "ClC1CCCCC1"};
  for (const char* s : smiles) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(prepare(s));
    // The cap is raised to 40 so that the list keeps enough conformers to include the axial chair.
    ringConfCap = 40;
    MessageCapture quiet;
    ASSERT_GT(symbolic_search(), 1);
    const RingRecord& r = ringRecords.front();
    // The substituted ring member and its substituent.
    int k = -1;
    int x = 0;
    // Finds the first ring member with a non-ring neighbour. With implicit hydrogens, that
    // neighbour is the substituent. Setting k ends the outer loop.
    for (int i = 0; i < r.size && k < 0; ++i) {
      const int a = r.atoms[static_cast<std::size_t>(i)];
      for (int n : ChainMolecule::neighbours(a)) {
        if (!is_ring_bond(currentCT, a, n)) {
          k = i;
          x = n;
        }
      }
    }
    ASSERT_GE(k, 0);
    const SymbolicConformer& best = symbolicConformers.front();
    EXPECT_STREQ(best.templates[0]->name, "chair");
    EXPECT_EQ(best.pitzerStrain, 0);
    EXPECT_GT(std::abs(substituent_torsion(r, best.torsions[0], k, x)), 150.0);
    // The axial chair is in the list, dearer.
    bool axial = false;
    for (const SymbolicConformer& sc : symbolicConformers) {
      if (std::string(sc.templates[0]->name) != "chair") continue;
      if (std::abs(substituent_torsion(r, sc.torsions[0], k, x)) < 90.0) {
        axial = true;
        EXPECT_GT(sc.energy, best.energy);
        EXPECT_GT(sc.pitzerStrain, 0);
      }
    }
    EXPECT_TRUE(axial);
  }
}

// ---------------------------------------------------------------------------
// Fused, bridged and spiro systems.

/// Heavy-atom coordinates (RDKit, MMFF-optimised) of ring systems, in the
/// atom order of their SMILES; the configurations are in the coordinates
/// (the SMILES used for embedding is in the name).
struct EmbeddedSystem {
  const char* name;
  const char* smiles;
  // Three coordinates per heavy atom, in the SMILES atom order. The size must equal 3 × nAtoms,
  // which the test checks.
  std::vector<double> xyz;
};

const EmbeddedSystem kEmbedded[] = {
    {"trans-decalin C1CC[C@@H]2CCCC[C@H]2C1",
     "C1CCC2CCCCC2C1",
     {-2.270, -0.905, 0.400,  -2.531, 0.602, 0.429,  -1.297, 1.455,  0.116,  -0.000,
      0.670,  0.310,  1.250,  1.538,  0.096, 2.501,  0.710,  -0.227, 2.421,  -0.710,
      0.325,  1.199,  -1.478, -0.199, 0.042, -0.555, -0.620, -1.302, -1.298, -0.711}},
    {"cis-decalin C1CC[C@H]2CCCC[C@H]2C1",
     "C1CCC2CCCCC2C1",
     {-2.278, -0.965, 0.224,  -2.441, 0.524, 0.495,  -1.096, 1.174,  0.793,  -0.063,
      0.947,  -0.326, 1.298,  1.536,  0.109, 2.483,  0.686,  -0.331, 2.383,  -0.741,
      0.210,  0.960,  -1.310, 0.195,  0.045, -0.535, -0.761, -1.325, -1.202, -0.940}},
    {"cis-hydrindane C1CC[C@H]2CCC[C@H]2C1",
     "C1CCC2CCCC2C1",
     {1.954,  -0.926, 0.034, 2.071,  0.501,  -0.490, 0.707,  1.056,  -0.886,
      -0.282, 1.011,  0.286, -1.722, 1.244,  -0.172, -2.254, -0.134, -0.568,
      -1.280, -1.162, 0.013, -0.368, -0.367, 0.951,  0.990,  -1.014, 1.215}},
    {"norbornane", "C1CC2CCC1C2", {-1.318, -0.777, -0.182, -1.032, 0.460,  -1.047, 0.170,
                                   1.106,  -0.338, 1.413,  0.230,  -0.569, 1.127,  -1.007,
                                   0.296,  -0.243, -0.686, 0.915,  -0.143, 0.824,  1.131}},
    {"indane", "c1ccc2CCCc2c1", {2.436,  -0.660, 0.079,  2.415,  0.737,  -0.058, 1.203,
                                 1.429,  -0.103, 0.028,  0.701,  -0.021, -1.377, 1.216,
                                 -0.008, -2.166, -0.064, -0.318, -1.340, -1.236, 0.232,
                                 0.049,  -0.691, 0.116,  1.246,  -1.385, 0.174}},
    {"norcarane", "C1CCC2CC2C1", {-0.291, -1.405, -0.563, 1.156, -1.125, -0.164, 1.470,
                                  0.367,  -0.237, 0.445,  1.205, 0.470,  -0.756, 1.705,
                                  -0.301, -0.932, 0.657,  0.763, -1.265, -0.764, 0.424}},
};

// Measured dihedral a-b-c-d from the embedded coordinates, in degrees.
double measured_torsion(const std::vector<double>& xyz, int a, int b, int c, int d) {
  return dihedral(atomPosition(xyz.data(), a), atomPosition(xyz.data(), b),
                  atomPosition(xyz.data(), c), atomPosition(xyz.data(), d)) *
         kDegPerRad;
}

// The fused-bond offset predicts the torsion of a shared bond in the later
// ring from that in the earlier one, with the bridgehead configurations read
// from real coordinates.
TEST_F(RingSearch, FusedBondOffsetsAgreeWithEmbeddedGeometry) {
  for (const EmbeddedSystem& e : kEmbedded) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(load(e.smiles));
    ASSERT_EQ(static_cast<std::size_t>(3 * currentCT->nAtoms), e.xyz.size());
    // This must run before fillring, because the SMILES has no descriptors and the configuration
    // would otherwise be undefined for the offsets.
    stereoSignsFromGeometry(e.xyz.data());
    MessageCapture quiet;
    // fillring, order_ring_records and link_fused_rings are called in this order. They fill
    // sharedRing, sharedBond and taoff without a full prepare_ring_records.
    fillring();
    order_ring_records();
    link_fused_rings();
    int shared = 0;
    for (const RingRecord& r : ringRecords) {
      for (int k = 0; k < r.size; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (r.sharedRing[i] < 0) continue;
        ++shared;
        const RingRecord& there = ringRecords[static_cast<std::size_t>(r.sharedRing[i])];
        const int m = r.sharedBond[i];
        const auto at = [](const RingRecord& rr, int j) {
          // Wraps any index, even a negative one, into the ring. For example, j = -1 in a six-ring
          // gives (-1 % 6 + 6) % 6 = 5.
          return rr.atoms[static_cast<std::size_t>((j % rr.size + rr.size) % rr.size)];
        };
        const double here =
            measured_torsion(e.xyz, at(r, k - 1), at(r, k), at(r, k + 1), at(r, k + 2));
        const double before = measured_torsion(e.xyz, at(there, m - 1), at(there, m),
                                               at(there, m + 1), at(there, m + 2));
        // The difference is wrapped to one turn, so a miss of 355 degrees counts as -5.
        const double miss = wrapAngle((here - before - r.taoff[i]) * kRadPerDeg) * kDegPerRad;
        EXPECT_LT(std::abs(miss), 12.0)
            << "taoff " << r.taoff[i] << " here " << here << " there " << before;
      }
    }
    // Each system must have at least one shared bond, or the loop would check nothing.
    EXPECT_GT(shared, 0);
  }
}

// Spiro rings share only an atom, so neither ring has bridges or shared bonds. The second ring
// still lists ring 0 as its precursor.
TEST_F(RingSearch, SpiroRingsShareNoBond) {
  ASSERT_TRUE(prepare("C1CCC2(CC1)CCCC2"));
  ASSERT_EQ(ringRecords.size(), 2u);
  for (const RingRecord& r : ringRecords) {
    EXPECT_TRUE(r.bridges.empty());
    for (int s : r.sharedRing) EXPECT_EQ(s, -1);
  }
  EXPECT_EQ(ringRecords[1].precursors, std::vector<int>{0});
  MessageCapture quiet;
  int row = -1;
  ASSERT_GT(symbolic_search(&row), 0);
  EXPECT_EQ(row, 0);
}

// Each norbornane bridge is marked handled, and both its ends sit on the same face of the ring, as
// given by the stereo sign at each bridgehead.
TEST_F(RingSearch, NorbornaneBridgeheadsAreMadeCis) {
  ASSERT_TRUE(prepare("C1CC2CCC1C2"));
  ASSERT_EQ(ringRecords.size(), 2u);
  int bridges = 0;
  for (const RingRecord& r : ringRecords) {
    for (const RingBridge& b : r.bridges) {
      ++bridges;
      EXPECT_EQ(b.handled, 1);
      // Both bridge ends on the same face of the ring.
      const auto face = [&r](int head, int x) {
        int k = 0;
        while (r.atoms[static_cast<std::size_t>(k)] != head) ++k;
        const int prev = r.atoms[static_cast<std::size_t>((k + r.size - 1) % r.size)];
        const int next = r.atoms[static_cast<std::size_t>(k + 1)];
        return stereoSign(head, prev, next, x);
      };
      EXPECT_EQ(face(b.head1, b.atoms.front()), face(b.head2, b.atoms.back()));
    }
  }
  EXPECT_GT(bridges, 0);
  MessageCapture quiet;
  EXPECT_GT(symbolic_search(), 0);
}

TEST_F(RingSearch, AllcisTraceNamesTheBridge) {
  ASSERT_TRUE(load("C1CC2CCC1C2"));
  // The trace is on only for the preparation and is switched off before any expectation can fail.
  ringTrace = 1;
  MessageCapture capture;
  EXPECT_NE(prepare_ring_records(), 0);
  ringTrace = 0;
  EXPECT_TRUE(capture.contains("INFORMATION allcis(): cis-Bridge "));
  EXPECT_TRUE(capture.contains("   size: 5   CYCD 0 gamma 20\n"));
}

struct DecalinCase {
  const char* name;
  const char* smiles;
  int row;          ///< first tolerance row that succeeds
  // Torsions of the same sign on both sides of the fused bond mean cis. Opposite signs mean trans.
  int fusion_sign;  ///< sign of (torsion there x torsion here) at the fused bond
};

// Each decalin or hydrindane must succeed on the first tolerance row and keep its fusion. An
// undescribed decalin is expected to come out cis.
TEST_F(RingSearch, DecalinsKeepTheirFusion) {
  const DecalinCase cases[] = {
      {"trans-decalin", "C1CC[C@@H]2CCCC[C@H]2C1", 0, -1},
      {"cis-decalin", "C1CC[C@H]2CCCC[C@H]2C1", 0, 1},
      {"decalin without descriptors (cis)", "C1CCC2CCCCC2C1", 0, 1},
      {"trans-hydrindane", "C1CC[C@@H]2CCC[C@H]2C1", 0, -1},
  };
  for (const DecalinCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(prepare(c.smiles));
    MessageCapture quiet;
    int row = -1;
    ASSERT_GT(symbolic_search(&row), 0);
    EXPECT_EQ(row, c.row);
    const SymbolicConformer& best = symbolicConformers.front();
    // Record 1 is the later ring, so it holds the links back to the shared bond of the earlier
    // ring.
    const RingRecord& later = ringRecords[1];
    for (int k = 0; k < later.size; ++k) {
      const auto i = static_cast<std::size_t>(k);
      if (later.sharedRing[i] < 0) continue;
      const int here = best.torsions[1][i];
      const int there = best.torsions[static_cast<std::size_t>(later.sharedRing[i])]
                                     [static_cast<std::size_t>(later.sharedBond[i])];
      EXPECT_EQ(here * there > 0 ? 1 : -1, c.fusion_sign) << here << " " << there;
    }
  }
}

// ---------------------------------------------------------------------------
// The conformer list.

TEST_F(RingSearch, ListIsOrderedAndEqualEnergiesPutTheLaterFirst) {
  ASSERT_TRUE(prepare("CC1CCCCC1"));
  MessageCapture quiet;
  ASSERT_GT(genconf(30), 2);
  bool equal_pair = false;
  for (std::size_t i = 1; i < symbolicConformers.size(); ++i) {
    const SymbolicConformer& a = symbolicConformers[i - 1];
    const SymbolicConformer& b = symbolicConformers[i];
    EXPECT_LE(a.energy, b.energy);
    if (a.energy == b.energy) {
      equal_pair = true;
      EXPECT_GT(a.sequence, b.sequence);
    }
    // Recomputes the stored energy from its parts, so the sum used for sorting is pinned down.
    EXPECT_EQ(a.energy, [&a] {
      int e = a.deltaTa + a.pitzerStrain;
      for (const RingTemplate* t : a.templates) e += t->energy;
      return e;
    }());
  }
  EXPECT_TRUE(equal_pair);
}

// Runs cyclononane once with a cap of 1000 to record the full ordered energies, then again with a
// cap of 40. The cap must trim the kept list to the 40 cheapest without changing how many
// conformers were generated.
TEST_F(RingSearch, CapKeepsTheCheapest) {
  ASSERT_TRUE(prepare("C1CCCCCCCC1"));  // cyclononane: many templates
  MessageCapture quiet;
  ringConfCap = 1000;
  add_starred_candidates();
  genconf(45);
  const int generated = ringSearch.generated;
  ASSERT_GT(generated, 40);
  std::vector<int> all;
  for (const SymbolicConformer& sc : symbolicConformers) all.push_back(sc.energy);
  ringConfCap = 40;
  genconf(45);
  EXPECT_EQ(ringSearch.generated, generated);
  ASSERT_EQ(symbolicConformers.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(symbolicConformers[i].energy, all[i]);
  // The generation count stays below kSymbolicGenerationBound.
  EXPECT_LE(generated, kSymbolicGenerationBound - 1);
}

// With multiConf on, rotations and mirror images of the same conformer are dropped, so the list
// shrinks and only one chair remains. The flag is reset at once so later searches use the plain
// mode.
TEST_F(RingSearch, MultipleConformationsDropSymmetryCopies) {
  ASSERT_TRUE(prepare("C1CCCCC1"));
  MessageCapture quiet;
  genconf(7);
  const std::size_t plain = symbolicConformers.size();
  multiConf = 1;
  genconf(7);
  multiConf = 0;
  EXPECT_LT(symbolicConformers.size(), plain);
  int chairs = 0;
  for (const SymbolicConformer& sc : symbolicConformers)
    chairs += std::string(sc.templates[0]->name) == "chair" ? 1 : 0;
  EXPECT_EQ(chairs, 1);  // its rotations and mirror image are one conformer
}

TEST_F(RingSearch, TraceListsTheConformers) {
  ASSERT_TRUE(prepare("C1CCCCC1"));
  // Trace output is captured from both the search and trace_symbolic_conformers, then checked line
  // by line.
  ringTrace = 1;
  MessageCapture capture;
  ASSERT_GT(symbolic_search(), 0);
  trace_symbolic_conformers();
  ringTrace = 0;
  EXPECT_TRUE(capture.contains("\nINFORMATION ringfrag(): TAERR: 7\n"));
  EXPECT_TRUE(
      capture.contains("symbolic conformer(s) generated (before energy cut-off, max. 1000)"));
  EXPECT_TRUE(capture.contains("\nINFORMATION: CONFORMERS\n"));
  EXPECT_TRUE(capture.contains("CONFORMER 1 (energy 27, delta_ta 0, pitzer_strain 0, hash "));
  EXPECT_TRUE(capture.contains("                    chair "));
}

// A start mark of 0 with a zero limit makes every clock check see the time as expired. Three cases
// follow: the plain search, genconf on the extended list, and a search that has no solution.
TEST_F(RingSearch, TimeLimitStopsTheSearch) {
  ASSERT_TRUE(prepare("C1CCCCCCCC1"));
  const std::uint32_t saved_mark = startMark;
  // saved_mark is put back at the end, so later tests measure from their own start.
  startMark = 0;  // the molecule "started" with the process: any limit has passed
  ringTimeoutOn = 1;
  ringTimeout = 0;
  {
    MessageCapture capture;
    EXPECT_EQ(symbolic_search(), 0);
    EXPECT_TRUE(capture.contains("ERROR ringfrag(): Time out\n"));
    EXPECT_FALSE(capture.contains("Can't combine the templates"));
  }
  {
    // genconf looks at the clock after each further conformer it stores.
    MessageCapture capture;
    add_starred_candidates();
    genconf(45);
    // With the time already up, genconf stops after it has stored two conformers.
    EXPECT_EQ(ringSearch.generated, 2);
  }
  {
    // A search without solution stops within its first 12 trials.
    ASSERT_TRUE(prepare("C1CCC/C=C/CC1"));
    MessageCapture capture;
    add_starred_candidates();
    EXPECT_EQ(genconf(45), 0);
    EXPECT_TRUE(capture.contains("ERROR ringconf(): Time out\n"));
    // steps counts the trials, and the timeout must cut an unsolvable search off within 12 of
    // them.
    EXPECT_LE(ringSearch.steps, 12);
  }
  ringTimeoutOn = 0;
  startMark = saved_mark;
}

struct SystemCase {
  const char* name;
  const char* smiles;
  // Tolerance rows above this one must not be needed for the system to succeed.
  int last_row;  ///< latest tolerance row allowed to succeed
};

// Each polycyclic system must yield conformers no later than its allowed tolerance row. Rows 0 and
// 1 may use only standard templates.
TEST_F(RingSearch, PolycyclicSystemsFindConformers) {
  const SystemCase cases[] = {
      {"adamantane", "C1C2CC3CC1CC(C2)C3", 0},
      {"steroid skeleton", "C1CCC2C(C1)CCC1C2CCC2CCCC21", 0},
      {"cubane", "C12C3C4C1C5C2C3C45", 0},
      {"bicyclo[3.3.1]nonane", "C1CC2CCCC(C1)C2", 0},
      {"tropane", "CN1C2CCC1CC(O)C2", 0},
      {"camphor", "CC1(C)C2CCC1(C)C(=O)C2", 0},
      {"tetralin", "C1CCC2=C(C1)C=CC=C2", 0},
      {"spiro[2.5]octane", "C1CCC2(CC1)CC2", 0},
      {"7-oxanorbornane", "C1CC2CCC1O2", 0},
      {"norbornane", "C1CC2CC1C2", 1},
      {"bicyclo[2.2.2]octane", "C1CC2CCC1CC2", 1},
      {"quinuclidine", "C1CN2CCC1CC2", 1},
      {"bicyclo[1.1.1]pentane", "C1C2CC1C2", 1},
      {"bicyclo[2.2.2]octene", "C1CC2CCC1C=C2", 4},
      {"penam", "CC1(C)SC2C(=O)N2C1C(=O)O", 4},
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(prepare(c.smiles));
    MessageCapture quiet;
    int row = -1;
    EXPECT_GT(symbolic_search(&row), 0);
    EXPECT_GE(row, 0);
    EXPECT_LE(row, c.last_row);
    // Conformers of the standard rows use no starred template.
    if (row < 2) {
      for (const SymbolicConformer& sc : symbolicConformers) EXPECT_EQ(sc.usesStarred, 0);
    }
  }
}

// Penam finds no conformer from the standard list at either setting, but succeeds at 7 once the
// starred templates are added.
TEST_F(RingSearch, PenamNeedsTheExtendedList) {
  ASSERT_TRUE(prepare("CC1(C)SC2C(=O)N2C1C(=O)O"));
  MessageCapture quiet;
  for (int t : {7, 30}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(genconf(t), 0);
  }
  add_starred_candidates();
  EXPECT_GT(genconf(7), 0);
}

}  // namespace
}  // namespace dravin_test

namespace dravin_test {
namespace {

using namespace Dravin::Implementation;

/// ringfrag on a prepared molecule, the whole molecule being the ring system.
class Ringfrag : public RingSearch {
 protected:
  // Explicit hydrogens are the default here, because ringfrag builds the whole molecule.
  // Conformers are cleared and substituent values computed before the call. The return is -1 for
  // unreadable SMILES, otherwise ringfrag's result.
  int run(const char* smiles, bool explicit_h = true) {
    if (!load(smiles, explicit_h)) return -1;
    ringConformers.clear();
    computeSubstituentValues();
    MessageCapture quiet;
    return ringfrag(0);
  }
  /// Installs conformer k as coords3D.
  static void install(std::size_t k) {
    std::free(coords3D);
    const std::vector<double>& c = ringConformers[k].coords;
    coords3D = static_cast<double*>(Malloc(c.size() * sizeof(double)));
    std::copy(c.begin(), c.end(), coords3D);
  }
  /// Built ring torsions of ring r (degrees).
  static std::vector<double> ring_torsions(int r) {
    const int n = ringSize(r);
    const int* m = ringMembers(r);
    std::vector<double> t;
    for (int k = 0; k < n; ++k) {
      t.push_back(dihedral(ChainMolecule::position(m[(k + n - 1) % n]),
                           ChainMolecule::position(m[k]), ChainMolecule::position(m[(k + 1) % n]),
                           ChainMolecule::position(m[(k + 2) % n])) *
                  kDegPerRad);
    }
    return t;
  }
};

// Rings above nine members, acyclic molecules and uncombinable templates make ringfrag return 0
// with its message. Each failure leaves no conformers and no ring records behind.
TEST_F(Ringfrag, RefusesWhatTheTemplatesCannotBuild) {
  struct Case {
    const char* smiles;
    const char* message;
  };
  const Case cases[] = {
      {"C1CCCCCCCCC1", "\nERROR ringfrag(): Fragment containes ring(s) > 9\n"},
      {"CCCC", "\nERROR ringfrag(): No rings.\n"},
      {"C1CCC/C=C/CC1", "\nERROR ringfrag(): Can't combine the templates.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_TRUE(load(c.smiles));
    ringConformers.clear();
    MessageCapture capture;
    EXPECT_EQ(ringfrag(0), 0);
    EXPECT_TRUE(capture.contains(c.message));
    EXPECT_TRUE(ringConformers.empty());
    EXPECT_TRUE(ringRecords.empty());
  }
  _CT* saved = currentCT;
  // Swaps in a fresh CT from newCT(1), which ringfrag reports as having no atoms. The caller's CT
  // is put back afterwards.
  currentCT = newCT(1);
  MessageCapture capture;
  EXPECT_EQ(ringfrag(0), 0);
  EXPECT_TRUE(capture.contains("\nERROR ringfrag(): No atoms.\n"));
  freeCT(currentCT);
  currentCT = saved;
}

// Cyclohexane gives a single chair of energy 27 with all ring torsions between 45 and 65 degrees.
// Afterwards the search state is released while nRings stays set.
TEST_F(Ringfrag, CyclohexaneChairs) {
  ASSERT_EQ(run("C1CCCCC1"), 1);
  ASSERT_EQ(ringConformers.size(), 1u);
  EXPECT_EQ(ringConformers[0].energy, 27.0);
  install(0);
  for (double t : ring_torsions(1)) {
    EXPECT_GT(std::abs(t), 45.0);
    EXPECT_LT(std::abs(t), 65.0);
  }
  // 6 carbons plus 12 explicit hydrogens make the 18 atoms of the full molecule.
  EXPECT_EQ(currentCT->nAtoms, 18);  // the caller's CT is current again
  EXPECT_EQ(nRings, 1);
  EXPECT_TRUE(ringRecords.empty());
  EXPECT_TRUE(symbolicConformers.empty());
}

TEST_F(Ringfrag, AromaticRingsArePlanar) {
  struct Case {
    const char* smiles;
    double torsion;  ///< largest ring torsion after the clean-up, degrees
  };
  // Templates and fused-bond offsets are flat (0 degrees); the force-field
  // clean-up of the built skeleton leaves the five-ring of indole a few
  // degrees out of plane.
  const Case cases[] = {{"c1ccccc1", 5.0}, {"c1ccc2ccccc2c1", 5.0}, {"c1ccc2[nH]ccc2c1", 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(run(c.smiles), 1);
    install(0);
    for (int r = 1; r <= nRings; ++r) {
      for (double t : ring_torsions(r)) EXPECT_LT(std::abs(t), c.torsion);
    }
    // Bond lengths after the clean-up must stay within 0.03 of their targets.
    EXPECT_LT(worstBondLength(), 0.03);
  }
}

// Decalins and hydrindanes must keep their configurations, and their bridgehead hydrogens must be
// anti when trans-fused and gauche when cis-fused. Methylcyclohexane must put its methyl
// equatorial.
TEST_F(Ringfrag, EquatorialSubstituentAndKeptConfigurations) {
  struct Case {
    const char* smiles;
    bool trans;  ///< bridgehead hydrogens anti
  };
  const Case cases[] = {
      {"C1CC[C@@H]2CCCC[C@H]2C1", true},
      {"C1CC[C@H]2CCCC[C@H]2C1", false},
      {"C1CC[C@@H]2CCC[C@H]2C1", true},
      {"C1CC[C@H]2CCC[C@H]2C1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_GE(run(c.smiles), 1);
    install(0);
    EXPECT_TRUE(wrongConfigurations().empty());
    EXPECT_LT(worstBondLength(), 0.06);
    // The bridgehead hydrogens: anti in a trans fusion, gauche in a cis one.
    std::vector<int> heads;
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      int ring_bonds = 0;
      for (int x : ChainMolecule::neighbours(n))
        ring_bonds += is_ring_bond(currentCT, n, x) ? 1 : 0;
      // Bridgeheads are found as atoms with exactly three ring bonds. Each fused bicycle has two
      // of them.
      if (ring_bonds == 3) heads.push_back(n);
    }
    ASSERT_EQ(heads.size(), 2u);
    // Returns the first hydrogen neighbour, or 0 when the atom has none.
    const auto hydrogen = [](int n) {
      for (int x : ChainMolecule::neighbours(n))
        if (ChainMolecule::atom(x).element == 1) return x;
      return 0;
    };
    const double hh =
        dihedral(ChainMolecule::position(hydrogen(heads[0])), ChainMolecule::position(heads[0]),
                 ChainMolecule::position(heads[1]), ChainMolecule::position(hydrogen(heads[1]))) *
        kDegPerRad;
    if (c.trans) {
      EXPECT_GT(std::abs(hh), 150.0);
    } else {
      EXPECT_LT(std::abs(hh), 90.0);
    }
  }
  ASSERT_GE(run("CC1CCCCC1"), 1);
  install(0);
  // Methyl anti to the ring atoms two bonds away: equatorial.
  int me = 0, c1 = 0;
  // The first carbon outside the ring is the methyl. Its carbon neighbour c1 is the ring atom it
  // is attached to.
  for (int n = 1; n <= currentCT->nAtoms && me == 0; ++n) {
    if (ChainMolecule::atom(n).element != 6 || (ChainMolecule::atom(n).atomFlags & kAtomRing) != 0)
      continue;
    me = n;
    for (int x : ChainMolecule::neighbours(n))
      if (ChainMolecule::atom(x).element == 6) c1 = x;
  }
  ASSERT_NE(c1, 0);
  // c2 runs over c1's ring neighbours and c3 over the ring atoms two bonds from c1. Each dihedral
  // from the methyl must be anti.
  for (int c2 : ChainMolecule::neighbours(c1)) {
    if (c2 == me || ChainMolecule::atom(c2).element != 6) continue;
    for (int c3 : ChainMolecule::neighbours(c2)) {
      if (c3 == c1 || ChainMolecule::atom(c3).element != 6) continue;
      const double t = dihedral(ChainMolecule::position(me), ChainMolecule::position(c1),
                                ChainMolecule::position(c2), ChainMolecule::position(c3)) *
                       kDegPerRad;
      EXPECT_GT(std::abs(t), 150.0);
    }
  }
}

// Ring systems common in drugs must build finite coordinates with bond errors below 0.07 and no
// wrong configurations.
TEST_F(Ringfrag, DrugRingSystemsBuild) {
  const char* const smiles[] = {
      "C1CCNCC1",                     // piperidine
      "C1COCCN1",                     // morpholine
      "CN1CCN(C)CC1",                 // N,N'-dimethylpiperazine
      "O=C1CCCN1",                    // pyrrolidone
      "C1CC2CCC1C2",                  // norbornane
      "CN1C2CCC1CC(O)C2",             // tropane
      "C1CCC2(CC1)CCCC2",             // spiro[4.5]decane
      "c1ccc2c(c1)CCCC2",             // tetralin
      "C1CCC2C(C1)CCC1C2CCC2CCCC21",  // steroid skeleton
      "C1CCCCCCC1",                   // cyclooctane
  };
  for (const char* s : smiles) {
    SCOPED_TRACE(s);
    ASSERT_GE(run(s), 1);
    install(0);
    EXPECT_TRUE(allFinite());
    // Strained systems (norbornane) keep a few hundredths after the clean-up.
    EXPECT_LT(worstBondLength(), 0.07);
    EXPECT_TRUE(wrongConfigurations().empty());
  }
}

TEST_F(Ringfrag, SeveralConformersInAscendingEnergyWithMultipleConformations) {
  // Several conformers are requested only for this run. Both settings go back to single-conformer
  // mode before any assertion can end the test.
  multiConf = 1;
  maxConfs = 10;
  const int built = run("CC1CCCCC1");
  multiConf = 0;
  maxConfs = 1;
  ASSERT_GE(built, 1);
  for (std::size_t k = 1; k < ringConformers.size(); ++k)
    EXPECT_LE(ringConformers[k - 1].energy, ringConformers[k].energy);
  // Nothing beyond the energy window of the lowest.
  EXPECT_LE(ringConformers.back().energy - ringConformers.front().energy, energyWindow);
}

// Calls ringfrag directly with the trace on. Its output must include the small-ring start message,
// the TAERR line and the conformer listing.
TEST_F(Ringfrag, TraceTellsTheSteps) {
  ASSERT_TRUE(load("C1CCCCC1"));
  ringTrace = 1;
  MessageCapture capture;
  EXPECT_EQ(ringfrag(0), 1);
  ringTrace = 0;
  EXPECT_TRUE(capture.contains("\nINFORMATION ringfrag(): Starting with a small ring system\n"));
  EXPECT_TRUE(capture.contains("\nINFORMATION ringfrag(): TAERR: 7\n"));
  EXPECT_TRUE(capture.contains("\nINFORMATION: CONFORMERS\n"));
}

}  // namespace
}  // namespace dravin_test
