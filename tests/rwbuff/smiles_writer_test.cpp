// The SMILES writer and the canonical SMILES and hash codes: texts read back
// by the core's reader give the same molecule (RDKit as the outside judge),
// spellings of one molecule give one canonical text and hash, and the layers
// tell apart exactly what they should.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/release.h"
#include "dravin/rwbuff/rsmiles.h"
#include "dravin/rwbuff/wsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

/// Reads `smiles` with the core's reader; false when it refuses the text.
bool read(const std::string& smiles) {
  dravin_test::MessageCapture quiet;
  Dravin::release_molecule_state();
  const bool ok = smilesct(smiles.c_str()) == 2;
  resetSmilesState();
  if (!ok) Dravin::release_molecule_state();
  return ok;
}

struct Texts {
  std::string written, canonical, skeleton, parent;
};

Texts texts_of(const std::string& smiles) {
  Texts t;
  if (!read(smiles)) return t;
  t.written = writeSmiles(currentCT);
  t.canonical = canonicalSmiles(currentCT);
  t.skeleton = canonicalSmiles(currentCT, HashLayer::Skeleton);
  t.parent = canonicalSmiles(currentCT, HashLayer::Parent);
  Dravin::release_molecule_state();
  return t;
}

// Texts chosen for what trips writers: configurations at ring closures, at the
// first atom and next to bracket hydrogens, conjugated and ring-closure
// double bonds, charges, isotopes, aromatic hydrogens, fused and
// multi-fragment input.
const char* const kTricky[] = {
    "C[C@H](N)C(=O)O",
    "[C@@H](F)(Cl)Br",
    "F[C@]1(Cl)CCCC[C@@H]1O",
    "C1C[C@H]2CC[C@@H]1C2",
    "O[C@@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",
    "F/C=C/F",
    "F/C=C\\F",
    "C/C=C/C=C\\C",
    "C/C(Cl)=C(/F)Br",
    "C/C=N/O",
    "C/1=C/CCCCCC1",
    "CC/C=C1\\CCCC1",
    "[2H]C([2H])([2H])[C@@H]([13CH3])O",
    "C[N+](C)(C)C.[Cl-]",
    "[O-][N+](=O)c1ccc(cc1)C(=O)[O-]",
    "c1cc[nH]c1",
    "Cn1ccnc1",
    "c1ccc2ccccc2c1",
    "c1ccc2c(c1)[nH]c1ccccc12",
    "O=c1cccc[nH]1",
    "c1ccc(cc1)-c1ccccc1",
    "C1=CC=C2C=CC=CC2=C1",
    "[NH4+].[O-]C(=O)C",
    "C[S@@](=O)c1ccccc1",
    "C[C@@]12CCC(=O)C=C1CC[C@@H]1[C@@H]2CC[C@]2(C)[C@@H](O)CC[C@@H]12",
    "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O",
    "C1CC1[C@H](Br)/C=C/[C@@H](Cl)C1CC1",
};

TEST(SmilesWriter, ReadsBackToTheSameMolecule) {
  for (const char* smiles : kTricky) {
    SCOPED_TRACE(smiles);
    const Texts first = texts_of(smiles);
    ASSERT_FALSE(first.written.empty());
    // Our text, read again, describes the same molecule: equal canonical
    // texts, and writing it again gives the same text once more.
    const Texts again = texts_of(first.written);
    EXPECT_EQ(again.canonical, first.canonical) << first.written;
    const Texts canonical = texts_of(first.canonical);
    EXPECT_EQ(canonical.canonical, first.canonical);
    EXPECT_EQ(canonical.written, first.canonical) << "a canonical text is written as it is";
  }
}

TEST(SmilesWriter, RdkitReadsOurTextsAsTheInput) {
  constexpr const char* kPython = "/usr/bin/python3";
  if (std::system((std::string(kPython) + " -c 'import rdkit' > /dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "RDKit for /usr/bin/python3 is not installed";
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path input = dir / ("wsmiles_in_" + std::to_string(getpid()));
  const std::filesystem::path output = dir / ("wsmiles_out_" + std::to_string(getpid()));
  {
    std::ofstream out(input);
    for (const char* smiles : kTricky) {
      const Texts t = texts_of(smiles);
      out << smiles << '\t' << t.written << '\t' << t.canonical << '\n';
    }
  }
  const std::string script =
      "import sys\n"
      "from rdkit import Chem, RDLogger\n"
      "RDLogger.DisableLog('rdApp.*')\n"
      "c = lambda s: Chem.MolToSmiles(Chem.MolFromSmiles(s))\n"
      "for line in open(sys.argv[1]):\n"
      "    a, w, k = line.rstrip('\\n').split('\\t')\n"
      "    print(a, int(c(w) == c(a)), int(c(k) == c(a)))\n";
  const std::filesystem::path program = dir / ("wsmiles_py_" + std::to_string(getpid()));
  std::ofstream(program) << script;
  const std::string command = std::string(kPython) + " " + program.string() + " " + input.string() +
                              " > " + output.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(output);
  std::string smiles;
  int written = 0, canonical = 0, lines = 0;
  while (in >> smiles >> written >> canonical) {
    SCOPED_TRACE(smiles);
    EXPECT_EQ(written, 1) << "RDKit reads the written text as another molecule";
    EXPECT_EQ(canonical, 1) << "RDKit reads the canonical text as another molecule";
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<int>(std::size(kTricky)));
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  std::filesystem::remove(program);
}

struct Spellings {
  const char* what;
  std::vector<const char*> texts;
};

TEST(MolecularHash, SpellingsOfOneMoleculeShareTextAndHash) {
  const Spellings cases[] = {
      {"alanine",
       {"C[C@H](N)C(=O)O", "N[C@@H](C)C(O)=O", "OC(=O)[C@@H](N)C", "[C@@H](C)(N)C(=O)O"}},
      {"toluene aromatic and Kekule",
       {"Cc1ccccc1", "CC1=CC=CC=C1", "C1=CC(C)=CC=C1", "c1ccc(C)cc1"}},
      {"naphthol, both Kekule forms",
       {"Oc1ccc2ccccc2c1", "OC1=CC2=CC=CC=C2C=C1", "OC1=CC=C2C=CC=CC2=C1"}},
      {"trans-2-butene", {"C/C=C/C", "C\\C=C\\C", "C(\\C)=C/C"}},
      {"cis-1,2-dimethylcyclohexane (meso)",
       {"C[C@@H]1CCCC[C@@H]1C", "C[C@H]1CCCC[C@H]1C", "[C@@H]1(C)[C@H](C)CCCC1",
        "C1CCC[C@H](C)[C@@H]1C"}},
      {"a configuration that does not matter", {"C[C@]1(C)CCCCC1", "CC1(C)CCCCC1"}},
      {"explicit and implicit hydrogen", {"[H]C([H])([H])O", "CO", "[CH3]O"}},
  };
  for (const Spellings& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = texts_of(c.texts.front()).canonical;
    ASSERT_FALSE(first.empty());
    for (const char* text : c.texts) {
      SCOPED_TRACE(text);
      EXPECT_EQ(texts_of(text).canonical, first);
    }
  }
}

TEST(MolecularHash, LayersTellApartWhatTheyDescribe) {
  struct Pair {
    const char* a;
    const char* b;
    bool full_equal, skeleton_equal, parent_equal;
  };
  const Pair pairs[] = {
      {"C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O", false, true, false},    // enantiomers
      {"F/C=C/F", "F/C=C\\F", false, true, false},                    // E and Z
      {"CC(=O)O", "CC(=O)[O-]", false, false, true},                  // acid and anion
      {"[2H]OC", "OC", false, false, true},                           // deuterium
      {"C[13CH3]", "CC", false, false, false},                        // carbon isotope
      {"C[C@H](N)C(=O)[O-]", "C[C@H](N)C(=O)O", false, false, true},  // anion, configured
      {"CCO", "COC", false, false, false},                            // isomers
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.a) + " vs " + p.b);
    const Texts a = texts_of(p.a);
    const Texts b = texts_of(p.b);
    EXPECT_EQ(a.canonical == b.canonical, p.full_equal);
    EXPECT_EQ(a.skeleton == b.skeleton, p.skeleton_equal);
    EXPECT_EQ(a.parent == b.parent, p.parent_equal);
    EXPECT_EQ(hashOfText(a.canonical) == hashOfText(b.canonical), p.full_equal);
  }
}

TEST(MolecularHash, LayersAtOnceEqualEachLayerAlone) {
  // The three layers computed together share work and skip searches when a
  // layer describes the full graph; the texts must be those of each layer
  // computed on its own. The table adds charges with and without a route to
  // neutral, hydrogen isotopes folded or kept, and molecules without
  // configurations to the writer's tricky texts.
  std::vector<const char*> cases(std::begin(kTricky), std::end(kTricky));
  for (const char* extra : {"CC(=O)[O-]", "[2H]OC", "[2H]C([2H])([2H])O", "C[N+](C)(C)C",
                            "[NH3+]CC(=O)[O-]", "C[C@H]([NH3+])C(=O)[O-]", "[H][H]", "[2H][2H]",
                            "[Na+].[Cl-]", "CCO", "c1ccccc1", "F/C=C/[O-]", "[O-]/N=C/C"}) {
    cases.push_back(extra);
  }
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    const Texts alone = texts_of(smiles);
    ASSERT_TRUE(read(smiles));
    const CanonicalLayers together = canonicalLayers(currentCT);
    Dravin::release_molecule_state();
    EXPECT_EQ(together.full, alone.canonical);
    EXPECT_EQ(together.skeleton, alone.skeleton);
    EXPECT_EQ(together.parent, alone.parent);
  }
}

TEST(MolecularHash, CodeIsSixteenHexDigitsAndSpreads) {
  EXPECT_EQ(hashHex(0), "0000000000000000");
  EXPECT_EQ(hashHex(hashOfText("CCO")).size(), 16u);
  // One changed character changes about half of the 64 bits.
  const std::uint64_t x = hashOfText("CCO") ^ hashOfText("CCN");
  EXPECT_GT(__builtin_popcountll(x), 16);
}

}  // namespace
