// Stereoisomer enumeration on the telling cases: meso forms, inositols, ring
// cis/trans, left-out cumulenes, bridgeheads and ring fusions that fix each
// other, the cap, and every isomer reading back as itself.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/isomers/isomers.h"
#include "dravin/plugin/plugin.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "dravin/rwbuff/wsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

class Stereoisomers : public ::testing::Test {
 protected:
  void SetUp() override {
    Dravin::setUpCoreOnce();  // standard values and ring templates
    resetGeneratorSettings();
  }
  void TearDown() override { Dravin::release_molecule_state(); }

  /// Reads `smiles` and enumerates; fails the test when the text is refused.
  StereoisomerResult enumerate(const char* smiles, int max_isomers = 1000, bool check3d = false) {
    dravin_test::MessageCapture quiet;
    Dravin::release_molecule_state();
    StereoisomerResult result;
    const bool read = smilesct(smiles) == 2;
    resetSmilesState();
    EXPECT_TRUE(read) << smiles;
    if (!read) return result;
    buildBondList();
    perceiveRings(1);
    EXPECT_NE(correct(1), 0) << smiles;
    StereoisomerOptions options;
    options.maxIsomers = max_isomers;
    options.check3d = check3d;
    EXPECT_EQ(enumerateStereoisomers(options, result), 1);
    Dravin::release_molecule_state();
    return result;
  }

  /// Canonical SMILES of a text read by the core.
  std::string canonical(const std::string& smiles) {
    dravin_test::MessageCapture quiet;
    Dravin::release_molecule_state();
    std::string out;
    if (smilesct(smiles.c_str()) == 2) out = canonicalSmiles(currentCT);
    resetSmilesState();
    Dravin::release_molecule_state();
    return out;
  }
};

struct Case {
  const char* what;
  const char* smiles;
  int isomers;
  int centres;
  int bonds;
};

TEST_F(Stereoisomers, TellingCases) {
  const Case cases[] = {
      {"tartaric acid: RR, SS and one meso form", "OC(=O)C(O)C(O)C(=O)O", 3, 2, 0},
      {"inositol: eight meso forms and one pair", "OC1C(O)C(O)C(O)C(O)C1O", 9, 6, 0},
      {"1,2-dimethylcyclohexane: cis (meso) and a trans pair", "CC1CCCCC1C", 3, 2, 0},
      {"1,4-dimethylcyclohexane: cis and trans only", "CC1CCC(C)CC1", 2, 2, 0},
      {"2-butene: E and Z", "CC=CC", 2, 0, 1},
      {"oxime: E and Z", "CC=NO", 2, 0, 1},
      {"cyclooctene keeps a trans form", "C1CCCC=CCC1", 2, 0, 1},
      {"cyclohexene's ring double bond stays cis", "C1CCC=CC1", 1, 0, 0},
      {"penta-2,3-diene: the allene axis is left out", "CC=C=CC", 1, 0, 0},
      {"hexa-2,3,4-triene: the cumulene is left out", "CC=C=C=CC", 1, 0, 0},
      {"camphor: the bridgeheads only one way, two enantiomers", "CC1(C)C2CCC1(C)C(=O)C2", 2, 2, 0},
      {"1-methylnorbornane: bridgeheads one way, achiral", "CC12CCC(CC1)C2", 1, 2, 0},
      {"bicyclo[4.1.0]heptane: the cyclopropane fused cis", "C1CCC2CC2C1", 1, 2, 0},
      {"bicyclo[4.4.0]decane: cis and trans decalin", "C1CCC2CCCCC2C1", 2, 2, 0},
      {"bromochlorofluoromethane", "FC(Cl)Br", 2, 1, 0},
      {"a specified centre is kept", "C[C@H](O)C(C)Cl", 2, 1, 0},
      {"no stereo element", "CCO", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.smiles);
    const StereoisomerResult r = enumerate(c.smiles);
    EXPECT_EQ(static_cast<int>(r.smiles.size()), c.isomers);
    EXPECT_EQ(r.openCentres, c.centres);
    EXPECT_EQ(r.openBonds, c.bonds);
    EXPECT_FALSE(r.capped);
    // Each isomer is distinct and reads back as itself.
    const std::set<std::string> distinct(r.smiles.begin(), r.smiles.end());
    EXPECT_EQ(distinct.size(), r.smiles.size());
    for (const std::string& s : r.smiles) EXPECT_EQ(canonical(s), s);
  }
}

TEST_F(Stereoisomers, SpecifiedCentreStaysInEveryIsomer) {
  const StereoisomerResult r = enumerate("C[C@H](O)C(C)Cl");
  ASSERT_EQ(r.smiles.size(), 2u);
  // Both isomers keep the given centre: exactly one of the four combined
  // forms of the molecule shares each of them.
  const std::string rr = canonical("C[C@H](O)[C@H](C)Cl");
  const std::string rs = canonical("C[C@H](O)[C@@H](C)Cl");
  EXPECT_EQ(std::set<std::string>(r.smiles.begin(), r.smiles.end()),
            (std::set<std::string>{rr, rs}));
}

TEST_F(Stereoisomers, CapStopsTheEnumerationAndSaysSo) {
  // Five independent centres: 32 isomers, capped at 5.
  const char* chain = "CC(O)C(F)C(Cl)C(Br)C(N)C#N";
  const StereoisomerResult all = enumerate(chain);
  EXPECT_EQ(all.smiles.size(), 32u);
  EXPECT_FALSE(all.capped);
  const StereoisomerResult five = enumerate(chain, 5);
  ASSERT_EQ(five.smiles.size(), 5u);
  EXPECT_TRUE(five.capped);
  // The order is deterministic: the capped list is the start of the full one.
  EXPECT_EQ(std::vector<std::string>(all.smiles.begin(), all.smiles.begin() + 5), five.smiles);
}

TEST_F(Stereoisomers, EveryIsomerBuildsInThreeDimensions) {
  // The small-polycycle rules leave only isomers the 3D builder can build
  // with the configurations asked for.
  const Case cases[] = {
      {"tartaric acid", "OC(=O)C(O)C(O)C(=O)O", 3, 2, 0},
      {"bicyclo[4.1.0]heptane", "C1CCC2CC2C1", 1, 2, 0},
      {"hex-4-en-2-ol", "CC(O)CC=CC", 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.smiles);
    const StereoisomerResult r = enumerate(c.smiles, 1000, true);
    EXPECT_EQ(static_cast<int>(r.smiles.size()), c.isomers);
    EXPECT_EQ(r.failed3d, 0);
  }
}

TEST_F(Stereoisomers, ManyElementsStayLazy) {
  // Sixty centres: the enumeration stops at the cap without trying 2^60.
  std::string chain = "C";
  for (int i = 0; i < 60; ++i) chain += "C(O)";
  chain += "C";
  const StereoisomerResult r = enumerate(chain.c_str(), 8);
  EXPECT_EQ(r.smiles.size(), 8u);
  EXPECT_TRUE(r.capped);
  EXPECT_LE(r.trials, 16);
}

}  // namespace
