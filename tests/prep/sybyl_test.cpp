// SYBYL atom and bond typing of prepared molecules, the N.3/N.pl3 revision
// from 3D coordinates, and geometry types from given atom types.
#include "dravin/prep/sybyl.h"
#include "dravin/plugin/release.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;

// SetUp and TearDown both reset the preparation state, so a switch cleared by one test does not
// carry into the next.
class Sybyl : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageCapture quiet;
    loadStandardValues();
    resetPrepState();
  }
  void TearDown() override {
    Dravin::release_molecule_state();
    resetPrepState();
  }

  /// Reads and prepares `smiles`; fills atoms_ and bonds_.
  void type(const char* smiles) {
    {
      MessageCapture quiet;
      // smilesct must return 2 for the SMILES to count as read.
      ASSERT_EQ(smilesct(smiles), 2) << smiles;
    }
    prepare();
  }

  // sybylbt runs last, after the bond list, ring perception and geometry have been built for the
  // current CT.
  void prepare() {
    MessageCapture quiet;
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    // atoms_ has nAtoms + 1 slots so it can be indexed by 1-based atom number. bonds_ has one slot
    // per bond-list entry, matching bondIndexOf. Both are filled with -1 so unwritten slots show.
    atoms_.assign(static_cast<std::size_t>(currentCT->nAtoms) + 1, -1);
    bonds_.assign(static_cast<std::size_t>(nBonds), -1);
    sybylbt(atoms_.data(), bonds_.data());
  }

  std::string name(int n) const { return sybylName(atoms_[static_cast<std::size_t>(n)]); }

  // A missing bond is recorded as a failure but returns -1, so the remaining checks of the case
  // still run.
  int bondCode(int a, int b) const {
    const int i = bondIndexOf(a, b);
    EXPECT_GE(i, 0) << "no bond " << a << "-" << b;
    return i < 0 ? -1 : bonds_[static_cast<std::size_t>(i)];
  }

  std::vector<int> atoms_;
  std::vector<int> bonds_;
};

TEST(SybylTable, RowsAndLookups) {
  EXPECT_EQ(sybylTypes.size(), 47u);
  EXPECT_STREQ(sybylName(kSybylNpl3), "N.pl3");
  EXPECT_STREQ(sybylName(kSybylOco2), "O.co2");
  EXPECT_STREQ(sybylName(kSybylAny), "Any");
  // A match class and an out-of-range code both resolve to an empty name.
  EXPECT_STREQ(sybylName(kSybylCany), "");
  EXPECT_STREQ(sybylName(999), "");
  // Shared codes resolve to their first row.
  EXPECT_STREQ(sybylTypeOfCode(8)->identifier, "O3");
  EXPECT_STREQ(sybylTypeOfCode(13)->identifier, "H");
  // Every named type has a geometry; match classes have none.
  for (const SybylType& row : sybylTypes) {
    SCOPED_TRACE(row.identifier);
    // Codes of 100 and above are match classes and must have geometry 0; every lower code must
    // have a nonzero geometry.
    EXPECT_EQ(row.code >= 100, row.geometry == 0);
  }
}

struct TypingCase {
  const char* name;
  const char* smiles;
  std::vector<std::pair<int, const char*>> atoms;
  // The cases use code 5 for benzene ring bonds and for both C-O bonds of acetate, and code 4 for
  // the amide C-N.
  std::vector<std::array<int, 3>> bonds;  ///< a, b, code
};

TEST_F(Sybyl, AtomAndBondTypes) {
  const TypingCase cases[] = {
      {"benzene",
       "c1ccccc1",
       {{1, "C.ar"}, {2, "C.ar"}, {3, "C.ar"}, {4, "C.ar"}, {5, "C.ar"}, {6, "C.ar"}},
       {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 6, 5}, {6, 1, 5}}},
      {"toluene", "Cc1ccccc1", {{1, "C.3"}, {2, "C.ar"}, {5, "C.ar"}}, {{1, 2, 1}, {2, 3, 5}}},
      {"acetamide",
       "CC(N)=O",
       {{1, "C.3"}, {2, "C.2"}, {3, "N.am"}, {4, "O.2"}},
       {{1, 2, 1}, {2, 3, 4}, {2, 4, 2}}},
      {"acetate", "CC(=O)[O-]", {{2, "C.2"}, {3, "O.co2"}, {4, "O.co2"}}, {{2, 3, 5}, {2, 4, 5}}},
      {"guanidinium",
       "NC(N)=[NH2+]",
       {{1, "N.pl3"}, {2, "C.cat"}, {3, "N.pl3"}, {4, "N.pl3"}},
       {{1, 2, 5}, {2, 3, 5}, {2, 4, 5}}},
      {"acetamidinium",
       "CC(N)=[NH2+]",
       {{2, "C.cat"}, {3, "N.pl3"}, {4, "N.pl3"}},
       {{1, 2, 1}, {2, 3, 5}, {2, 4, 5}}},
      {"pyridine", "c1ccncc1", {{1, "C.ar"}, {4, "N.ar"}}, {{3, 4, 5}, {4, 5, 5}}},
      {"pyrrole", "c1cc[nH]c1", {{1, "C.ar"}, {4, "N.ar"}}, {{3, 4, 5}}},
      {"furan", "c1ccoc1", {{1, "C.ar"}, {4, "O.3"}}, {{3, 4, 5}, {1, 2, 5}}},
      {"thiophene", "c1ccsc1", {{1, "C.ar"}, {4, "S.3"}}, {{3, 4, 5}, {1, 2, 5}}},
      {"aniline", "Nc1ccccc1", {{1, "N.pl3"}, {2, "C.ar"}}, {{1, 2, 1}}},
      {"cyclohexene", "C1=CCCCC1", {{1, "C.2"}, {3, "C.3"}}, {{1, 2, 2}, {2, 3, 1}}},
      {"methylamine", "CN", {{2, "N.3"}}, {{1, 2, 1}}},
      {"tetramethylammonium", "C[N+](C)(C)C", {{2, "N.4"}}, {}},
      {"acetonitrile", "CC#N", {{2, "C.1"}, {3, "N.1"}}, {{2, 3, 3}}},
      {"imine", "CN=C", {{2, "N.2"}}, {{2, 3, 2}}},
      {"dimethyl sulfoxide", "CS(C)=O", {{2, "S.o"}, {4, "O.2"}}, {{2, 4, 2}}},
      {"dimethyl sulfone", "CS(C)(=O)=O", {{2, "S.o2"}}, {}},
      {"thioacetone", "CC(C)=S", {{2, "C.2"}, {4, "S.2"}}, {{2, 4, 2}}},
      {"dimethyl sulfide", "CSC", {{2, "S.3"}}, {}},
      {"methanesulfonate",
       "CS(=O)(=O)[O-]",
       {{2, "S.o2"}, {3, "O.co2"}, {4, "O.co2"}, {5, "O.co2"}},
       {{2, 3, 5}, {2, 5, 5}}},
      {"sulfonamide", "CS(N)(=O)=O", {{2, "S.o2"}, {3, "N.am"}}, {{2, 3, 1}}},
      {"methylphosphonate",
       "CP(=O)([O-])[O-]",
       {{2, "P.3"}, {3, "O.co2"}, {4, "O.co2"}, {5, "O.co2"}},
       {}},
      {"dimethyl phosphate",
       "COP(=O)([O-])OC",
       {{2, "O.3"}, {4, "O.co2"}, {5, "O.co2"}, {6, "O.3"}},
       {{3, 4, 5}, {2, 3, 1}}},
      {"methanol", "CO", {{2, "O.3"}}, {}},
      {"halides and silicon",
       "FC(Cl)(Br)[Si](I)(C)C",
       {{1, "F"}, {3, "Cl"}, {4, "Br"}, {5, "Si"}, {6, "I"}},
       {}},
  };
  // Each case reads and prepares its SMILES afresh through type(), and only the listed atoms and
  // bonds are checked.
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    type(c.smiles);
    for (const auto& [atom, expected] : c.atoms) {
      EXPECT_EQ(name(atom), expected) << "atom " << atom;
    }
    for (const auto& b : c.bonds) {
      EXPECT_EQ(bondCode(b[0], b[1]), b[2]) << "bond " << b[0] << "-" << b[1];
    }
  }
}

TEST_F(Sybyl, SwitchesTurnOffTheChargedSpecialCases) {
  // Cleared switches stay cleared until TearDown. Without this one, the sulfonate's =O (atom 3)
  // types as O.2 and its [O-] (atom 5) as O.3, not O.co2.
  sybylPhosphorusSulfurCo2 = 0;
  type("CS(=O)(=O)[O-]");
  EXPECT_EQ(name(3), "O.2");
  EXPECT_EQ(name(5), "O.3");
  // With this switch cleared, guanidinium keeps its single and double bond codes 1 and 2 instead
  // of 5.
  sybylAmidiniumAromatic = 0;
  type("NC(N)=[NH2+]");
  EXPECT_EQ(bondCode(1, 2), 1);
  EXPECT_EQ(bondCode(2, 4), 2);
}

TEST_F(Sybyl, UnbondedPairInTheBondListIsReported) {
  type("CCO");
  // Point the first bond-list entry at a pair that is not bonded.
  ASSERT_EQ(bondList[0], 1);
  bondList[1] = 3;
  // The capture starts only now, so it holds nothing but sybylbt's messages.
  MessageCapture capture;
  sybylbt(atoms_.data(), bonds_.data());
  EXPECT_TRUE(capture.contains("ERROR sybylbt(): Atoms 1 and 3 are not bonded\n"))
      << capture.text();
  // sybylbt writes 0 for the unbonded entry, replacing the code that the earlier type() call
  // wrote.
  EXPECT_EQ(bonds_[0], 0);
}

TEST_F(Sybyl, PyramidalNitrogenFrom3D) {
  struct Case {
    const char* name;
    const char* smiles;
    double height;  ///< distance of N 2 from the plane of its neighbours
    const char* before;
    const char* after;
  };
  // For dimethylaniline 0.10 and 0.25 keep N.pl3 and 0.40 makes it N.3. For trimethylamine 0 makes
  // it N.pl3 and 0.45 keeps N.3, so the revision works in both directions.
  const Case cases[] = {
      {"pyramidal dimethylaniline", "CN(C)c1ccccc1", 0.40, "N.pl3", "N.3"},
      {"flat dimethylaniline", "CN(C)c1ccccc1", 0.10, "N.pl3", "N.pl3"},
      {"limit is inclusive", "CN(C)c1ccccc1", 0.25, "N.pl3", "N.pl3"},
      {"flat trimethylamine", "CN(C)C", 0.0, "N.3", "N.pl3"},
      {"pyramidal trimethylamine", "CN(C)C", 0.45, "N.3", "N.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    type(c.smiles);
    ASSERT_EQ(name(2), c.before);
    // Neighbours 1, 3, 4 in the plane z = 0; every other atom far away.
    const int n = currentCT->nAtoms;
    // sybchkn reads the global coords3D. It is freed and set back to null at the end of each case.
    coords3D = static_cast<double*>(Calloc(static_cast<std::size_t>(3 * n), sizeof(double)));
    // Rows are atoms 1 to 4. The nitrogen is atom 2 at (0, 0, height); atoms 3 and 4 sit at
    // (-0.72, +-1.25, 0), about 1.44 from the origin.
    const double xyz[4][3] = {{1.45, 0, 0}, {0, 0, c.height}, {-0.72, 1.25, 0}, {-0.72, -1.25, 0}};
    for (int i = 0; i < n; ++i) {
      // Atom index 4, for example, goes to (14, 15, 16), so the remaining atoms all get distinct
      // points far from the nitrogen.
      for (int k = 0; k < 3; ++k) coords3D[3 * i + k] = i < 4 ? xyz[i][k] : 10.0 + i + k;
    }
    MessageCapture capture;
    sybchkn(atoms_.data());
    EXPECT_EQ(name(2), c.after);
    const std::string change = std::string("WARNING sybchkn(): Setting atom 2 from ") + c.before +
                               " to " + c.after + " based on 3D\n";
    // An unchanged type must print nothing from sybchkn; a change must print exactly the one
    // warning line.
    if (std::string(c.before) == c.after) {
      EXPECT_FALSE(capture.contains("sybchkn")) << capture.text();
    } else {
      EXPECT_EQ(capture.text(), change);
    }
    std::free(coords3D);
    coords3D = nullptr;
  }
}

TEST_F(Sybyl, NoCoordinatesNoRevision) {
  type("CN(C)C");
  // The fixture never sets coords3D, so sybchkn has no coordinates to act on and N.3 must remain.
  sybchkn(atoms_.data());
  EXPECT_EQ(name(2), "N.3");
}

TEST_F(Sybyl, GivenTypesOverwriteGeometryTypes) {
  struct Case {
    const char* name;
    const char* smiles;
    // In the cases, 1 makes atomType hold a SYBYL code, while 2 makes it hold the geometry type
    // itself.
    int given;  ///< hybridisationGiven
    int atom;
    int atomType;  ///< the given code
    int geometry;  ///< geometry type afterwards
    const char* message;
  };
  // An ethane carbon gets geometry 4 unless a given type changes it. The neopentane centre has
  // four neighbours, so C.1 leaves it at 4 without a message.
  const Case cases[] = {
      {"SYBYL C.2 on ethane", "CC", 1, 1, kSybylC2, 3,
       "WARNING cpgeom(): setting SYBYL type C2 to atom 1\n"},
      {"SYBYL C.3 agrees silently", "CC", 1, 1, kSybylC3, 4, ""},
      {"too few places for the neighbours", "CC(C)(C)C", 1, 2, kSybylC1, 4, ""},
      {"dummy type leaves a chemical element alone", "CC", 1, 1, kSybylDu, 4, ""},
      {"match class has no geometry", "CC", 1, 1, kSybylCany, 4, ""},
      {"geometry type given directly", "CC", 2, 1, 3, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      MessageCapture quiet;
      ASSERT_EQ(smilesct(c.smiles), 2);
    }
    // Both fields are set after reading and before prepareGeometry, whose cpgeom step reads them.
    currentCT->hybridisationGiven = c.given;
    atomOf(currentCT, c.atom).atomType = c.atomType;
    // The capture starts before preparation so that cpgeom's warning is caught.
    MessageCapture capture;
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    EXPECT_EQ(geometryType[c.atom], c.geometry);
    // An empty message means cpgeom must say nothing at all.
    if (*c.message != '\0') {
      EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    } else {
      EXPECT_FALSE(capture.contains("cpgeom")) << capture.text();
    }
  }
}

}  // namespace
