// Stereoisomer enumeration on the telling cases: meso forms, inositols, ring
// cis/trans, left-out cumulenes, bridgeheads and ring fusions that fix each
// other, the cap, and every isomer reading back as itself.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    // Generator settings are reset so that each test starts from the defaults.
    resetGeneratorSettings();
  }
  // Molecule state is released after each test so that the next test starts without a molecule.
  void TearDown() override { Dravin::release_molecule_state(); }

  /// Reads `smiles` and enumerates; fails the test when the text is refused.
  StereoisomerResult enumerate(const char* smiles, int max_isomers = 1000, bool check3d = false) {
    // The capture swallows the core's messages while this call runs.
    dravin_test::MessageCapture quiet;
    // Any molecule left by an earlier call is released before the read.
    Dravin::release_molecule_state();
    StereoisomerResult result;
    // Only a return value of 2 counts as a successful read; canonical uses the same test.
    const bool read = smilesct(smiles) == 2;
    // Reader state is reset before the early return, so it is cleared even when the read fails.
    resetSmilesState();
    EXPECT_TRUE(read) << smiles;
    if (!read) return result;
    // The bond list and the rings are built before correct(1) and the enumeration, which run on
    // the installed molecule.
    buildBondList();
    perceiveRings(1);
    EXPECT_NE(correct(1), 0) << smiles;
    StereoisomerOptions options;
    options.maxIsomers = max_isomers;
    options.check3d = check3d;
    // The enumeration must return 1, and the result is filled through the reference.
    EXPECT_EQ(enumerateStereoisomers(options, result), 1);
    Dravin::release_molecule_state();
    return result;
  }

  /// Canonical SMILES of a text read by the core.
  std::string canonical(const std::string& smiles) {
    dravin_test::MessageCapture quiet;
    Dravin::release_molecule_state();
    std::string out;
    // out stays empty when the read fails, so an isomer that cannot be read back fails the
    // comparison in the tests.
    if (smilesct(smiles.c_str()) == 2) out = canonicalSmiles(currentCT);
    resetSmilesState();
    Dravin::release_molecule_state();
    return out;
  }
};

struct Case {
  const char* what;
  const char* smiles;
  // Expected number of isomers, followed by the expected numbers of open stereocentres and open
  // stereo bonds.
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
    // Each isomer text is already canonical: reading it and writing it again gives the same
    // string.
    for (const std::string& s : r.smiles) EXPECT_EQ(canonical(s), s);
  }
}

TEST_F(Stereoisomers, PseudoAsymmetricCentresCount) {
  // A centre with two constitutionally equal branches is stereogenic (r/s)
  // when the branches carry configurations that can make them mirror images.
  const Case cases[] = {
      {"2,3,4-trihydroxyglutaric acid: RR, SS and two meso forms (3r, 3s)",
       "OC(=O)C(O)C(O)C(O)C(O)=O", 4, 3, 0},
      {"pentane-2,3,4-triol: two meso forms and a pair", "CC(O)C(O)C(C)O", 4, 3, 0},
      {"pentitols (ribitol, xylitol, arabinitol pair)", "OCC(O)C(O)C(O)CO", 4, 3, 0},
      {"heptane-2,4,6-triol: two meso forms and a pair", "CC(O)CC(O)CC(O)C", 4, 3, 0},
      {"3-ethylpentane-2,4-diol: the middle carbon is pseudo-asymmetric", "CC(O)C(CC)C(C)O", 4, 3,
       0},
      {"nested: the branch centres are pseudo-asymmetric themselves",
       "CC(Cl)C(C(C)Cl)C(C(C)Cl)C(C)Cl", 10, 6, 0},
      {"isopropanol: equal branches without configurations", "CC(C)O", 1, 0, 0},
      {"1,3-dimethylcyclohexane: cis (meso) and a trans pair", "CC1CCCC(C)C1", 3, 2, 0},
      {"inositol", "OC1C(O)C(O)C(O)C(O)C1O", 9, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.smiles);
    const StereoisomerResult r = enumerate(c.smiles);
    EXPECT_EQ(static_cast<int>(r.smiles.size()), c.isomers);
    EXPECT_EQ(r.openCentres, c.centres);
    for (const std::string& s : r.smiles) EXPECT_EQ(canonical(s), s);
  }
}

TEST_F(Stereoisomers, PseudoAsymmetricIsomersAreRdkitsDistinctCombinations) {
  // RDKit as the outside judge: every combination of tags on the candidate
  // centres, told apart by RDKit's canonical SMILES (which knows r and s),
  // gives exactly our isomers.
  constexpr const char* kPython = "/usr/bin/python3";
  // The test is skipped when this interpreter cannot import rdkit.
  if (std::system((std::string(kPython) + " -c 'import rdkit' > /dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "RDKit for /usr/bin/python3 is not installed";
  }
  const char* const molecules[] = {"OC(=O)C(O)C(O)C(O)C(O)=O", "CC(O)C(O)C(C)O",
                                   "OCC(O)C(O)C(O)CO",         "CC(Cl)C(C(C)Cl)C(C(C)Cl)C(C)Cl",
                                   "OC1C(O)C(O)C(O)C(O)C1O",   "CC1CCCC(C)C1"};
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id in the file names keeps temporary files of runs in parallel apart.
  const std::string tag = std::to_string(getpid());
  const std::filesystem::path input = dir / ("pseudo_in_" + tag);
  const std::filesystem::path output = dir / ("pseudo_out_" + tag);
  const std::filesystem::path program = dir / ("pseudo_py_" + tag);
  {
    std::ofstream out(input);
    for (const char* smiles : molecules) {
      out << smiles;
      // Each line holds the given SMILES followed by our isomers, all separated by spaces.
      for (const std::string& s : enumerate(smiles).smiles) out << ' ' << s;
      out << '\n';
    }
  }
  // The temporary ofstream is destroyed at the end of this statement, which writes the script out
  // in full. The script treats as candidate centres the non-aromatic carbons with three neighbours
  // and one hydrogen, and tries every CW/CCW tag combination on them. It prints the given SMILES
  // and 1 when our isomers are distinct and their canonical set equals RDKit's.
  std::ofstream(program)
      << "import sys, itertools\n"
         "from rdkit import Chem, RDLogger\n"
         "RDLogger.DisableLog('rdApp.*')\n"
         "T = Chem.ChiralType\n"
         "for line in open(sys.argv[1]):\n"
         "    given, *ours = line.split()\n"
         "    m = Chem.MolFromSmiles(given)\n"
         "    idx = [a.GetIdx() for a in m.GetAtoms() if a.GetTotalNumHs() == 1\n"
         "           and a.GetDegree() == 3 and a.GetSymbol() == 'C'\n"
         "           and not a.GetIsAromatic()]\n"
         "    theirs = set()\n"
         "    for tags in itertools.product([T.CHI_TETRAHEDRAL_CW,\n"
         "                                   T.CHI_TETRAHEDRAL_CCW], repeat=len(idx)):\n"
         "        c = Chem.Mol(m)\n"
         "        for i, t in zip(idx, tags): c.GetAtomWithIdx(i).SetChiralTag(t)\n"
         "        theirs.add(Chem.CanonSmiles(Chem.MolToSmiles(c)))\n"
         "    mine = [Chem.CanonSmiles(s) for s in ours]\n"
         "    print(given, int(len(set(mine)) == len(mine) and set(mine) == theirs))\n";
  const std::string command = std::string(kPython) + " " + program.string() + " " + input.string() +
                              " > " + output.string();
  // A nonzero exit status of the script stops the test.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(output);
  std::string smiles;
  int same = 0, lines = 0;
  // Pairs are read until the stream fails, giving one pair per molecule.
  while (in >> smiles >> same) {
    SCOPED_TRACE(smiles);
    EXPECT_EQ(same, 1) << "our isomers differ from RDKit's distinct tag combinations";
    ++lines;
  }
  // The line count confirms that the script handled every molecule.
  EXPECT_EQ(lines, static_cast<int>(std::size(molecules)));
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  std::filesystem::remove(program);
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
  // Five independent centres give 2^5 = 32 isomers.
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
      {"camphor: both enantiomers build with their bridgeheads", "CC1(C)C2CCC1(C)C(=O)C2", 2, 2, 0},
      {"2,3,4-trihydroxyglutaric acid: both meso forms build", "OC(=O)C(O)C(O)C(O)C(O)=O", 4, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.smiles);
    // With check3d set, failed3d counts the isomers that the 3D builder could not build.
    const StereoisomerResult r = enumerate(c.smiles, 1000, true);
    EXPECT_EQ(static_cast<int>(r.smiles.size()), c.isomers);
    EXPECT_EQ(r.failed3d, 0);
  }
}

TEST_F(Stereoisomers, ManyElementsStayLazy) {
  // Sixty centres: the enumeration stops at the cap without trying 2^60.
  std::string chain = "C";
  // The chain is C, then sixty C(O) units, then C: 62 carbons and sixty candidate centres.
  for (int i = 0; i < 60; ++i) chain += "C(O)";
  chain += "C";
  const StereoisomerResult r = enumerate(chain.c_str(), 8);
  EXPECT_EQ(r.smiles.size(), 8u);
  EXPECT_TRUE(r.capped);
  // At most 16 trials, twice the cap of 8, shows that the enumeration stops early rather than
  // trying every combination.
  EXPECT_LE(r.trials, 16);
}

}  // namespace
