// The SMILES reader: worked examples, every error reason at its column, the
// warnings in their exact form, stereo parities, aromatic heterocycles,
// charges, isotopes, salts and the limits that keep hostile text harmless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/rwbuff/rsmiles.h"
#include "rwbuff/smiles_test_util.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::smiles_warning;
using dravin_test::SmilesReaderTest;
using dravin_test::summarise_current;

// ---------------------------------------------------------------------------
// Worked examples.

TEST_F(SmilesReaderTest, EthanolHasThreeAtomsWithTheirHydrogens) {
  // parse returns 2 when the text became a molecule and 0 on an error, as the error tests below
  // check; every success check in this file compares against 2.
  ASSERT_EQ(parse("CCO"), 2);
  ASSERT_EQ(currentCT->nAtoms, 3);
  // Hydrogens held as counts on the heavy atoms, by atom number: CH3, CH2 and OH.
  const int expected_h[] = {3, 2, 1};
  const int expected_element[] = {6, 6, 8};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(atomOf(currentCT, n).number, n);
    EXPECT_EQ(atomOf(currentCT, n).element, expected_element[n - 1]);
    EXPECT_EQ(atomOf(currentCT, n).nHydrogens, expected_h[n - 1]);
    EXPECT_EQ(atomOf(currentCT, n).stereoParity, 0);
  }
  // The hydroxyl oxygen keeps four free electrons, that is two lone pairs beside its two bonds.
  EXPECT_EQ(atomOf(currentCT, 3).freeElectrons, 4);
  // fillHydrogens stays 1 while hydrogens are counts rather than atoms; makeHydrogensExplicit
  // further down clears it.
  EXPECT_EQ(currentCT->fillHydrogens, 1);
  EXPECT_EQ(currentCT->nFragments, 1);
  // Only the two heavy-atom bonds are in the bond list, because counted hydrogens are not bonded
  // atoms.
  EXPECT_EQ(nBonds, 2);
  EXPECT_STREQ(currentCT->name, "CCO");
  // capture_ collects what the reader prints; a text read without warnings produces only this one
  // line.
  EXPECT_EQ(capture_.text(), "smilesct(): CT after conversion\n");
}

// In C1CC1 the label on atom 1 is closed by atom 3, which adds the 1-3 bond and makes one ring of
// three CH2 groups.
TEST_F(SmilesReaderTest, RingClosureMakesCyclopropane) {
  ASSERT_EQ(parse("C1CC1"), 2);
  ASSERT_EQ(currentCT->nAtoms, 3);
  EXPECT_EQ(nRings, 1);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(neighbourCount(currentCT, n), 2);
    EXPECT_EQ(atomOf(currentCT, n).nHydrogens, 2);
  }
  // The closure partner takes the place where the label was written.
  EXPECT_EQ(atomOf(currentCT, 1).nbr[0], 3);
  // The chain neighbour written after the label lands in the next slot.
  EXPECT_EQ(atomOf(currentCT, 1).nbr[1], 2);
}

TEST_F(SmilesReaderTest, TwoDigitLabelClosesTheSameRing) {
  ASSERT_EQ(parse("C%12CC%12"), 2);
  EXPECT_EQ(nRings, 1);
  // neighbourPlace gives -1 when the atoms are not bonded, so this checks that %12 joined atoms 1
  // and 3.
  EXPECT_NE(neighbourPlace(currentCT, 1, 3), -1);
  EXPECT_EQ(capture_.text(), "smilesct(): CT after conversion\n");
}

// Label 1 is still open at the end of the text, so the reader turns it into an attachment point
// instead of failing.
TEST_F(SmilesReaderTest, OpenLabelBecomesAttachmentPoint) {
  ASSERT_EQ(parse("C1CC"), 2);
  const CTAtom& first = atomOf(currentCT, 1);
  EXPECT_STREQ(first.label, "APO1");
  // Attachment number 1 is stored shifted into the attachment bits of the atom flags.
  EXPECT_EQ(first.atomFlags & kAtomAttachmentMask, 1u << kAtomAttachmentShift);
  // The placeholder is gone and the list still ends at its first 0.
  EXPECT_EQ(neighbourCount(currentCT, 1), 1);
  EXPECT_EQ(first.nbr[0], 2);
  // With the placeholder removed atom 1 has one bond, so it is filled up to CH3.
  EXPECT_EQ(first.nHydrogens, 3);
  // Columns count from 0, so the warning points at the label character at index 1 of "C1CC".
  EXPECT_EQ(capture_.text(), smiles_warning("Un-paired label--inserting APO", "C1CC", 1) +
                                 "smilesct(): CT after conversion\n");
  // An attachment point is no longer an open label.
  EXPECT_TRUE(pendingLabels.empty());
}

// Both labels stay open; only their names are kept, and atom 1's attachment bits stay 0 for the
// number 5.
TEST_F(SmilesReaderTest, AttachmentPointNumbersAboveFourKeepOnlyTheLabel) {
  ASSERT_EQ(parse("C5CC%17"), 2);
  EXPECT_STREQ(atomOf(currentCT, 1).label, "APO5");
  EXPECT_STREQ(atomOf(currentCT, 3).label, "APO17");
  // Column 4 of "C5CC%17" is the '%' that starts the two-digit label, column 1 is the '5'.
  EXPECT_EQ(atomOf(currentCT, 1).atomFlags & kAtomAttachmentMask, 0u);
  // Newest label first.
  EXPECT_EQ(capture_.text(), smiles_warning("Un-paired label--inserting APO", "C5CC%17", 4) +
                                 smiles_warning("Un-paired label--inserting APO", "C5CC%17", 1) +
                                 "smilesct(): CT after conversion\n");
}

// Bracket hydrogens become real atoms 2 to 5 bonded to the carbon, so the carbon's hydrogen count
// is 0 and it has four neighbours.
TEST_F(SmilesReaderTest, BracketIsotopeWithHydrogens) {
  ASSERT_EQ(parse("[13CH4]"), 2);
  ASSERT_EQ(currentCT->nAtoms, 5);
  const CTAtom& c = atomOf(currentCT, 1);
  // The written isotope is kept as the mass.
  EXPECT_EQ(c.mass, 13);
  EXPECT_EQ(c.nHydrogens, 0);
  EXPECT_EQ(neighbourCount(currentCT, 1), 4);
  for (int n = 2; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(atomOf(currentCT, n).element, 1);
    EXPECT_EQ(atomOf(currentCT, n).nbr[0], 1);
    EXPECT_EQ(atomOf(currentCT, n).bondOrder[0], 1);
  }
  // Bracket atoms keep the radical-from-free-electrons bit; the bracket bit is
  // a reading mark only.
  EXPECT_EQ(c.atomFlags & kAtomBracket, 0u);
  EXPECT_NE(c.atomFlags & kAtomDeriveRadical, 0u);
}

// Nitrogen's five valence electrons less one for the positive charge leave four, all used in the
// four N-H bonds, so none are free.
TEST_F(SmilesReaderTest, AmmoniumChargeAndHydrogens) {
  ASSERT_EQ(parse("[NH4+]"), 2);
  ASSERT_EQ(currentCT->nAtoms, 5);
  EXPECT_EQ(atomOf(currentCT, 1).charge, 1);
  EXPECT_EQ(atomOf(currentCT, 1).freeElectrons, 0);
  EXPECT_EQ(neighbourCount(currentCT, 1), 4);
}

// The aromatic ring is given a Kekule structure: every atom keeps its aromatic flags and has
// exactly one double bond out of two, three in all.
TEST_F(SmilesReaderTest, BenzeneGetsAlternatingBonds) {
  ASSERT_EQ(parse("c1ccccc1"), 2);
  ASSERT_EQ(currentCT->nAtoms, 6);
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const CTAtom& a = atomOf(currentCT, n);
    EXPECT_EQ(a.atomFlags & kAtomAromatic, kAtomAromatic);
    EXPECT_EQ(a.nHydrogens, 1);
    int doubles = 0;
    // Only two slots are checked because each ring carbon has just two heavy neighbours; its
    // hydrogen is a count.
    for (int k = 0; k < 2; ++k) {
      doubles += a.bondOrder[k] == 2;
      EXPECT_EQ(a.bondFlags[k] & kBondAromatic, kBondAromatic);
    }
    EXPECT_EQ(doubles, 1);
  }
  EXPECT_EQ(summarise_current().double_bonds, 3);
}

// Each case's expected bits sit on the double bond between atoms 2 and 3, whichever end is read
// first.
TEST_F(SmilesReaderTest, CisTransFromDirectionMarks) {
  struct Case {
    const char* smiles;
    std::uint32_t bits;  // on the double bond between atoms 2 and 3
  };
  // In C(/F)=C/F the first F is written after its carbon, so its mark reads from the carbon
  // outward and the pair comes out cis; a branch that carries no mark, as Cl in F/C(Cl)=C/F,
  // changes nothing.
  const Case cases[] = {
      {"F/C=C/F", kBondTrans},     {"F/C=C\\F", kBondCis},    {"F\\C=C\\F", kBondTrans},
      {"C(/F)=C/F", kBondCis},     {"F/C=C(/F)", kBondTrans}, {"FC=CF", 0},
      {"F/C(Cl)=C/F", kBondTrans},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(parse(c.smiles), 2);
    int a = 0, b = 0;
    // The outer loop stops at the first atom that has a double bond; a and b are its ends.
    for (int n = 1; n <= currentCT->nAtoms && a == 0; ++n) {
      for (int k = 0; k < kMaxNeighbours; ++k) {
        if (atomOf(currentCT, n).bondOrder[k] == 2) {
          a = n;
          b = atomOf(currentCT, n).nbr[k];
        }
      }
    }
    ASSERT_NE(a, 0);
    // bondFlagsOf takes zero-based atom indices, hence a - 1 and b - 1; both directions of the
    // bond must carry the same bits.
    const std::uint32_t ab = bondFlagsOf(currentCT, a - 1, b - 1) & (kBondCis | kBondTrans);
    const std::uint32_t ba = bondFlagsOf(currentCT, b - 1, a - 1) & (kBondCis | kBondTrans);
    EXPECT_EQ(ab, c.bits);
    EXPECT_EQ(ba, c.bits);
    // Direction marks are reading marks only.
    for (int n = 1; n <= currentCT->nAtoms; ++n) {
      EXPECT_EQ(atomOf(currentCT, n).atomFlags & kAtomDirectionalEnd, 0u);
      for (int k = 0; k < kMaxNeighbours; ++k)
        EXPECT_EQ(atomOf(currentCT, n).bondFlags[k] & 0x7, 0u);
    }
  }
}

TEST_F(SmilesReaderTest, DirectionMarkAtRingClosureLabels) {
  // A mark at the closing label reads from the closing atom back to the
  // opening one ("C/1" closing onto atom 3 means atom 3 lies below), a mark
  // at the opening label reads forward; equivalences checked with RDKit.
  struct Case {
    const char* smiles;
    std::uint32_t bits;
  };
  // Each ring-closure writing is paired with the plain chain it matches: F/C=C1.C/1 with F/C=C\C,
  // F/C=C/1.C1 with F/C=C/C, and so on.
  const Case cases[] = {
      {"F/C=C1.C/1", kBondCis}, {"F/C=C\\C", kBondCis},    {"F/C=C/1.C1", kBondTrans},
      {"F/C=C/C", kBondTrans},  {"F/C=C\\1.C1", kBondCis}, {"F/C=C1.C\\1", kBondTrans},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(parse(c.smiles), 2);
    // Indices 1 and 2 are atoms 2 and 3, the double bond.
    EXPECT_EQ(bondFlagsOf(currentCT, 1, 2) & (kBondCis | kBondTrans), c.bits);
  }
}

// ---------------------------------------------------------------------------
// Errors: every reason at its column; the report quotes the whole text.

struct ErrorCase {
  const char* smiles;
  const char* reason;
  int column;
};

// Columns are zero-based: in "C11" the closing 1 at index 2 would bond the atom to itself, and in
// "C12CC12" the label 2 at index 6 would bond atoms 1 and 4 a second time after label 1 already
// joined them.
const ErrorCase kErrorCases[] = {
    {"C(Xx)", "Reading branch", 1},
    {"CC(C(=O)Xx)C", "Reading branch", 2},
    {"C)C", "General error while interpreting this character", 1},
    {"=C", "General error while interpreting this character", 0},
    {"C%1C", "General error while interpreting this character", 1},
    {"C.=C", "General error while interpreting this character", 2},
    {"C==C", "General error while interpreting this character", 2},
    {"C1{+}", "General error while interpreting this character", 2},
    {"{+}C", "General error while interpreting this character", 0},
    {"Xx", "Unknown element", 0},
    {"CNa", "Unknown element", 1},
    {"C[Xx]", "Unknown element", 2},
    {"[Du]", "Unknown element", 1},
    {"*", "Unknown element", 0},
    {"H", "Unknown element", 0},
    {"C(=O", "Too many ('s", 1},
    {"C11", "Closing ring", 2},
    {"C12CC12", "Closing ring", 6},
    {"C1CC(C)(C)(C)(C)(C)1", "Closing ring", 19},
    {"[SH6]C", "Valency problem making a new bond", 5},
    {"[SH6]1CC1", "Valency problem making a new bond", 5},
    {"[CH9]", "Valency problem making a new bond", 1},
    {"C[CH4", "Too many ['s", 1},
    {"[CH4:1]", "Reading bracketed atom", 4},
    {"[C[N]]", "Reading bracketed atom", 2},
    {"c1cccc1", "Generating Kekule structure for an aromatic system", 7},
    {"C{x}", "Reading atomic charge qualifier", 2},
    {"C{+a}", "Reading atomic charge qualifier", 3},
    {"C{+2-}", "Reading atomic charge qualifier", 4},
    {"C{+-}", "Reading atomic charge qualifier", 3},
    {"C{+100}", "Reading atomic charge qualifier", 5},
    {"C{+", "Too many {'s", 1},
    {"[C@XY](F)(Cl)Br", "Unknown stereo class", 2},
    {"1CC", "Ring closure label not following immediately the atomic symbol", 0},
    {"C.1CC1", "Ring closure label not following immediately the atomic symbol", 2},
    {"C=1CCC-1", "Conflicting ring closure bond types", 7},
    {"C/1CCC\\1", "Conflicting ring closure bond types", 7},
    {"[C@](F)", "Chiral center has wrong connectivity", 1},
    {"F[C@]Cl", "Chiral center has wrong connectivity", 2},
    {"[13]", "Expecting atomic symbol", 3},
    {"[]", "Expecting atomic symbol", 1},
    {"[+]", "Expecting atomic symbol", 1},
    {".", "Expecting atomic symbol", 1},
    {"", "Expecting atomic symbol", 0},
    {"F/C(\\F)=C/F", "Inconsistent EZ specification", 2},
    {"[0C]", "Isotopic mass error", 1},
    {"[1000C]", "Isotopic mass error", 1},
    {"[99999C]", "Isotopic mass error", 1},
    {"[C@TH3](F)(Cl)(Br)I", "Stereo permutation not implemented", 1},
    {"[C@3](F)(Cl)(Br)I", "Stereo permutation not implemented", 1},
    {"[Pt@SP4](F)(Cl)(Br)I", "Stereo permutation not implemented", 1},
    {"[Fe@OH3](F)(F)(F)(F)(F)F", "Stereo permutation not implemented", 1},
    {"[C^4]", "Illegal hybridisation", 2},
    {"[C^0]", "Illegal hybridisation", 2},
};

// Each table entry must fail, report its reason and column, and leave the whole text in
// smilesErrorText.
TEST_F(SmilesReaderTest, EveryErrorReasonAtItsColumn) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(parse(c.smiles), 0);
    EXPECT_EQ(smilesErrorReason, c.reason);
    EXPECT_EQ(smilesErrorColumn, c.column);
    EXPECT_EQ(smilesErrorText, c.smiles);
    // No ring-closure placeholder survives in a partial molecule.
    if (currentCT != nullptr) {
      for (int n = 1; n <= currentCT->nAtoms; ++n) {
        // Every neighbour slot must hold 0 or an atom number; none may be negative.
        for (int k = 0; k < kMaxNeighbours; ++k) EXPECT_GE(atomOf(currentCT, n).nbr[k], 0);
      }
    }
    // The partial molecule is released so the next case starts without it.
    releaseCurrentCT();
  }
}

// The fixture is not needed; this only checks that each listed reason appears in kErrorCases at
// least once, since the set keeps one copy of each reason.
TEST(SmilesReaderErrors, TableCoversEveryReason) {
  // The atom-count and branch-depth reasons are left out here; the limit tests further down check
  // them.
  const char* const reasons[] = {
      "Reading branch",
      "General error while interpreting this character",
      "Unknown element",
      "Too many ('s",
      "Closing ring",
      "Valency problem making a new bond",
      "Too many ['s",
      "Reading bracketed atom",
      "Generating Kekule structure for an aromatic system",
      "Reading atomic charge qualifier",
      "Too many {'s",
      "Unknown stereo class",
      "Ring closure label not following immediately the atomic symbol",
      "Conflicting ring closure bond types",
      "Chiral center has wrong connectivity",
      "Expecting atomic symbol",
      "Inconsistent EZ specification",
      "Isotopic mass error",
      "Stereo permutation not implemented",
      "Illegal hybridisation",
  };
  std::set<std::string> covered;
  for (const ErrorCase& c : kErrorCases) covered.insert(c.reason);
  for (const char* reason : reasons) EXPECT_EQ(covered.count(reason), 1u) << reason;
}

TEST_F(SmilesReaderTest, ErrorLeavesThePartialMoleculeAndReleasesTheColumns) {
  // The open branch fails the read, but the three carbons read before the failure stay in
  // currentCT.
  ASSERT_EQ(parse("CCC(=O"), 0);
  ASSERT_NE(currentCT, nullptr);
  EXPECT_EQ(currentCT->nAtoms, 3);
  // The column table is released even when reading fails.
  EXPECT_EQ(columnOf, nullptr);
  // The next text starts from scratch.
  ASSERT_EQ(parse("O"), 2);
  EXPECT_EQ(currentCT->nAtoms, 1);
}

// ---------------------------------------------------------------------------
// Warnings in their exact form.

TEST_F(SmilesReaderTest, WarningsQuoteTheTextWithACaret) {
  // column is the zero-based position the caret points at, such as the '[' after F for the
  // chirality warning or the label after ')' in C(C)1CC1.
  struct Case {
    const char* smiles;
    const char* text;
    int column;
  };
  const Case cases[] = {
      {"C{-}", "Non-standard formal charge qualifier in curly brackets", 1},
      {"FC(F)(F)(F)F", "Unnormal valence state", 1},
      {"C1CC", "Un-paired label--inserting APO", 1},
      {"F[C@H2]Cl", "Ignoring chirality at atom with more than one H", 2},
      {"F/C=CF", "Incomplete EZ specification--ignored", 2},
      {"FC=C/F", "Incomplete EZ specification--ignored", 3},
      {"C(C)1CC1", "Label following branch", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(parse(c.smiles), 2);
    // Each case must give exactly one warning, followed by the usual conversion line.
    EXPECT_EQ(capture_.text(),
              smiles_warning(c.text, c.smiles, c.column) + "smilesct(): CT after conversion\n");
  }
}

TEST_F(SmilesReaderTest, ChargeQualifierForms) {
  struct Case {
    const char* smiles;
    int charge;  // of atom 1
    int hydrogens;
  };
  // The charge changes the hydrogen fill: N{+} fills to four hydrogens like ammonium, N{++} to
  // five, and C{-12} gets none.
  const Case cases[] = {
      {"C{-}", -1, 3}, {"N{+}", 1, 4}, {"O{+1}", 1, 3}, {"N{++}", 2, 5}, {"C{-12}", -12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(parse(c.smiles), 2);
    EXPECT_EQ(atomOf(currentCT, 1).charge, c.charge);
    EXPECT_EQ(atomOf(currentCT, 1).nHydrogens, c.hydrogens);
  }
}

TEST_F(SmilesReaderTest, ImplicitHydrogensFollowTheNextNormalValence) {
  // The element written first with 0, 1, 2, ... carbon neighbours: the
  // smallest normal valence at or above the bond count fills up with
  // hydrogens, past the highest one nothing is added.
  struct Case {
    const char* symbol;
    std::vector<int> hydrogens;  // by number of neighbours
  };
  // For P the normal valences fill 0, 1 or 2 neighbours up to 3; four neighbours fill up to 5 with
  // one hydrogen; six neighbours are past the highest, so none are added. S does the same over 2,
  // 4 and 6.
  const Case cases[] = {
      {"B", {3, 2, 1, 0, 0}},    {"C", {4, 3, 2, 1, 0, 0}},    {"N", {3, 2, 1, 0, 0, 0, 0}},
      {"O", {2, 1, 0, 0}},       {"P", {3, 2, 1, 0, 1, 0, 0}}, {"S", {2, 1, 0, 1, 0, 1, 0}},
      {"F", {1, 0, 0, 0, 0, 0}}, {"Cl", {1, 0, 0, 0, 0, 0}},   {"Br", {1, 0, 0, 0, 0, 0}},
      {"I", {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (std::size_t neighbours = 0; neighbours < c.hydrogens.size(); ++neighbours) {
      std::string smiles = c.symbol;
      // Builds the symbol with neighbours - 1 branches and a last chained C, so three neighbours
      // give, for example, "N(C)(C)C".
      for (std::size_t i = 1; i < neighbours; ++i) smiles += "(C)";
      if (neighbours > 0) smiles += "C";
      SCOPED_TRACE(smiles);
      ASSERT_EQ(parse(smiles), 2) << smilesErrorReason;
      EXPECT_EQ(atomOf(currentCT, 1).nHydrogens, c.hydrogens[neighbours]);
      // Only heavy neighbours count here, as hydrogens stay counts.
      EXPECT_EQ(neighbourCount(currentCT, 1), static_cast<int>(neighbours));
    }
  }
}

TEST_F(SmilesReaderTest, AromaticBondSymbolsAndSingleAtoms) {
  // ":" between aromatic atoms is the written form of the unmarked bond;
  // aromatic atoms joined by "-" have no Kekule structure; a two-atom
  // aromatic chain pairs up into a double bond.
  struct Case {
    const char* smiles;
    int double_bonds;  // -1: the Kekule structure fails
  };
  const Case cases[] = {
      {"c:1:c:c:c:c:c:1", 3},
      {"c1:c:c:c:c:c1", 3},
      {"c-1-c-c-c-c-c-1", -1},
      {"cc", 1},
      {"cn", 1},
      {"c", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    // A failing Kekule structure is reported at the column just past the end of the text.
    if (c.double_bonds < 0) {
      EXPECT_EQ(parse(c.smiles), 0);
      EXPECT_EQ(smilesErrorReason, "Generating Kekule structure for an aromatic system");
      EXPECT_EQ(smilesErrorColumn, static_cast<int>(std::string(c.smiles).size()));
      continue;
    }
    ASSERT_EQ(parse(c.smiles), 2) << smilesErrorReason;
    EXPECT_EQ(summarise_current().double_bonds, c.double_bonds);
  }
}

// ---------------------------------------------------------------------------
// Tetrahedral and higher stereo.

// The parity re-expressed for the neighbours ordered by element instead of by
// atom number: equal for every writing of one enantiomer when the four
// neighbours are different elements.
int element_ordered_parity(int n) {
  const CTAtom& atom = atomOf(currentCT, n);
  std::vector<int> nb;
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] != 0) nb.push_back(atom.nbr[k]);
  }
  // Sorting by atom number first makes the inversion count the number of swaps between atom-number
  // order and element order; in F[C@H](Cl)Br the neighbours F1, H3, Cl4, Br5 have one inversion (F
  // above H), so the parity -1 becomes +1.
  std::sort(nb.begin(), nb.end());
  int inversions = 0;
  for (std::size_t i = 0; i < nb.size(); ++i) {
    for (std::size_t j = i + 1; j < nb.size(); ++j) {
      if (atomOf(currentCT, nb[i]).element > atomOf(currentCT, nb[j]).element) ++inversions;
    }
  }
  return inversions % 2 == 0 ? atom.stereoParity : -atom.stereoParity;
}

// Returns the one atom with a nonzero parity, or 0 when there is none, and flags a failure if more
// than one atom has a parity.
int stereo_centre() {
  int centre = 0;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (atomOf(currentCT, n).stereoParity != 0) {
      EXPECT_EQ(centre, 0) << "more than one centre";
      centre = n;
    }
  }
  return centre;
}

TEST_F(SmilesReaderTest, SpecifiedCentreParities) {
  struct Case {
    const char* smiles;
    int centre;
    int parity;
  };
  // @TH1 and @1 read like @, and @TH2 and @2 read like @@, as the pairs below show.
  const Case cases[] = {
      {"[C@@H](F)(Cl)Br", 1, 1},
      {"[C@H](F)(Cl)Br", 1, -1},
      // F1 C2 H3 Cl4 Br5: neighbours in written order are already ascending.
      {"F[C@H](Cl)Br", 2, -1},
      // Br1 C2 H3 Cl4 F5: ascending again; @@ is +1.
      {"Br[C@@H](Cl)F", 2, 1},
      // Ring closure: C1's neighbours in written order are H2, the closing
      // atom O6, F3, C4: two exchanges sort them, so @@ stays +1 ...
      {"[C@@H]1(F)CCO1", 1, 1},
      // ... and with the branch first (H2, F3, O6 by closure, C4) one.
      {"[C@@H](F)1CCO1", 1, -1},
      {"[C@TH2H](F)(Cl)Br", 1, 1},
      {"[C@TH1H](F)(Cl)Br", 1, -1},
      {"[C@1H](F)(Cl)Br", 1, -1},
      {"[C@2H](F)(Cl)Br", 1, 1},
      // Three neighbours (a lone pair as the fourth): a sulfoxide.
      {"C[S@@](=O)CC", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(parse(c.smiles), 2);
    EXPECT_EQ(stereo_centre(), c.centre);
    EXPECT_EQ(atomOf(currentCT, c.centre).stereoParity, c.parity);
    // Tetrahedral centres leave all six stereo reference slots 0; only the higher classes fill
    // them.
    for (int r = 0; r < 6; ++r) EXPECT_EQ(atomOf(currentCT, c.centre).stereoRefs[r], 0);
  }
}

TEST_F(SmilesReaderTest, EveryWritingOfOneEnantiomerAgrees) {
  // Each group lists writings of one enantiomer (generated and checked with
  // RDKit), many with the centre's ring-closure neighbours in different
  // places; the second entry of `mirror` is the other enantiomer.
  struct Group {
    std::vector<const char*> same;
    const char* mirror;
  };
  const Group groups[] = {
      {{"F[C@H](Cl)Br", "Br[C@H](F)Cl", "Cl[C@H](Br)F", "Br[C@@H](Cl)F", "Cl[C@@H](F)Br",
        "F[C@@H](Br)Cl", "[C@H](Br)(Cl)F", "[C@H](Cl)(F)Br", "[C@@H](F)(Cl)Br", "[H][C@@](F)(Cl)Br",
        "F[C@]([H])(Cl)Br"},
       "F[C@@H](Cl)Br"},
      {{"F[C@@H]1CCCCO1", "F[C@H]1OCCCC1", "O1CCCC[C@H]1F", "C1CCCO[C@@H]1F", "C1CCC[C@H](O1)F",
        "C1CCO[C@H](F)C1", "C1CO[C@H](F)CC1", "C1[C@H](OCCC1)F", "[C@H]1(CCCCO1)F",
        "[C@H]1(F)OCCCC1", "[H][C@@]1(F)CCCCO1"},
       "F[C@H]1CCCCO1"},
      {{"F[C@@]1(Cl)OCCS1", "Cl[C@]1(F)OCCS1", "Cl[C@]1(SCCO1)F", "F[C@]1(Cl)SCCO1",
        "F[C@]1(OCCS1)Cl", "O1CCS[C@]1(F)Cl", "S1CCO[C@]1(Cl)F", "Cl[C@@]1(OCCS1)F",
        "C1CO[C@](Cl)(F)S1", "C1CO[C@](F)(S1)Cl"},
       "F[C@]1(Cl)OCCS1"},
      {{"F[C@H]1CCCN1", "C1CCN[C@H]1F", "F[C@@H]1NCCC1", "N1CCC[C@@H]1F", "C1CC[C@H](F)N1",
        "C1CN[C@H](C1)F", "C1N[C@H](CC1)F", "N1[C@H](CCC1)F", "[C@H]1(NCCC1)F", "C1CC[C@@H](N1)F"},
       "F[C@@H]1CCCN1"},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.same.front());
    ASSERT_EQ(parse(g.same.front()), 2);
    // The first writing sets the element-ordered parity that every other writing in the group must
    // give; its mirror must give the opposite sign.
    const int reference = element_ordered_parity(stereo_centre());
    ASSERT_NE(reference, 0);
    for (const char* smiles : g.same) {
      SCOPED_TRACE(smiles);
      ASSERT_EQ(parse(smiles), 2);
      EXPECT_EQ(element_ordered_parity(stereo_centre()), reference);
    }
    ASSERT_EQ(parse(g.mirror), 2);
    EXPECT_EQ(element_ordered_parity(stereo_centre()), -reference);
  }
}

TEST_F(SmilesReaderTest, HigherStereoClassesFillTheirReferences) {
  struct Case {
    const char* smiles;
    int parity;
    int refs[6];  // as atom numbers; the metal is atom 1, ligands 2..
    bool higher_bit;
  };
  // The size of the parity marks the class, 5 for trigonal bipyramidal, 6 for octahedral, 7 for
  // square planar, 8 for the QP class, and its sign follows the variant; plain @@ with five
  // ligands reads like @TB2 and plain @ with six like @OH1. Square planar keeps +7 and permutes
  // the references instead.
  const Case cases[] = {
      {"[Fe@TB1](F)(Cl)(Br)(I)N", -5, {2, 6, 3, 4, 5, 0}, false},
      {"[Fe@TB2](F)(Cl)(Br)(I)N", 5, {2, 6, 3, 4, 5, 0}, false},
      {"[Fe@@](F)(Cl)(Br)(I)N", 5, {2, 6, 3, 4, 5, 0}, false},
      {"[Co@OH1](F)(Cl)(Br)(I)(N)O", -6, {2, 7, 3, 5, 4, 6}, false},
      {"[Co@OH2](F)(Cl)(Br)(I)(N)O", 6, {2, 7, 3, 5, 4, 6}, false},
      {"[Co@](F)(Cl)(Br)(I)(N)O", -6, {2, 7, 3, 5, 4, 6}, false},
      {"[Pt@SP1](F)(Cl)(Br)I", 7, {2, 4, 3, 5, 0, 0}, true},
      {"[Pt@SP2](F)(Cl)(Br)I", 7, {2, 3, 4, 5, 0, 0}, true},
      {"[Pt@SP3](F)(Cl)(Br)I", 7, {2, 5, 3, 4, 0, 0}, true},
      {"[Fe@QP1](F)(Cl)(Br)(I)N", -8, {2, 0, 3, 5, 4, 6}, true},
      {"[Fe@QP2](F)(Cl)(Br)(I)N", 8, {2, 0, 3, 5, 4, 6}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    ASSERT_EQ(parse(c.smiles), 2);
    const CTAtom& metal = atomOf(currentCT, 1);
    EXPECT_EQ(metal.stereoParity, c.parity);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(metal.stereoRefs[r], c.refs[r]) << r;
    // Only the square planar and QP cases set the higher-stereo flag.
    EXPECT_EQ((metal.atomFlags & kAtomHigherStereo) != 0, c.higher_bit);
  }
}

TEST_F(SmilesReaderTest, AlleneCentreNeedsNoHydrogens) {
  // The centre is atom 3 of F, C, C, C, F; it has only its two double bonds and no hydrogen, yet
  // it still gets a parity.
  ASSERT_EQ(parse("FC=[C@]=CF"), 2);
  EXPECT_NE(atomOf(currentCT, 3).stereoParity, 0);
}

TEST_F(SmilesReaderTest, HybridisationMarksGiveGeometryTypes) {
  // A ^ mark sets hybridisationGiven and gives the marked atom a geometry type, while unmarked
  // atoms keep type 0.
  ASSERT_EQ(parse("C[C^2](C)=O"), 2);
  EXPECT_EQ(currentCT->hybridisationGiven, 2);
  EXPECT_EQ(atomOf(currentCT, 1).atomType, 0);
  EXPECT_EQ(atomOf(currentCT, 2).atomType, 3);
  // ^3 gives type 4 and a bare ^ on the triple-bond carbon gives type 2.
  ASSERT_EQ(parse("[C^3]C#[C^]"), 2);
  EXPECT_EQ(atomOf(currentCT, 1).atomType, 4);
  EXPECT_EQ(atomOf(currentCT, 3).atomType, 2);
  // A text without marks sets hybridisationGiven back to 0.
  ASSERT_EQ(parse("CC"), 2);
  EXPECT_EQ(currentCT->hybridisationGiven, 0);
}

// ---------------------------------------------------------------------------
// Aromatic systems, charges, isotopes and salts.

struct MoleculeCase {
  const char* name;
  const char* smiles;
  int heavy_atoms, hydrogens, charge, double_bonds, fragments;
};

// Deuterium counts as hydrogen, not as a heavy atom: [2H]C([2H])([2H])O has two heavy atoms and
// four hydrogens, the three D plus the OH.
const MoleculeCase kMolecules[] = {
    {"pyrrole", "c1cc[nH]c1", 5, 5, 0, 2, 1},
    {"N-methylpyrrole", "Cn1cccc1", 6, 7, 0, 2, 1},
    {"furan", "c1ccoc1", 5, 4, 0, 2, 1},
    {"thiophene", "c1ccsc1", 5, 4, 0, 2, 1},
    {"thiazole", "c1cscn1", 5, 3, 0, 2, 1},
    {"pyridine", "c1ccncc1", 6, 5, 0, 3, 1},
    {"pyridine N-oxide", "[O-][n+]1ccccc1", 7, 5, 0, 3, 1},
    {"pyridine N-oxide, uncharged", "O=n1ccccc1", 7, 5, 0, 3, 1},
    {"2-pyridone", "O=c1cccc[nH]1", 7, 5, 0, 3, 1},
    {"N-methyl-2-pyridone", "Cn1ccccc1=O", 8, 7, 0, 3, 1},
    {"indole", "c1ccc2[nH]ccc2c1", 9, 7, 0, 4, 1},
    {"purine", "c1ncc2[nH]cnc2n1", 9, 4, 0, 4, 1},
    {"azulene", "c1ccc2cccc2cc1", 10, 8, 0, 5, 1},
    {"naphthalene", "c1ccc2ccccc2c1", 10, 8, 0, 5, 1},
    {"biphenyl", "c1ccccc1c1ccccc1", 12, 10, 0, 6, 1},
    {"tropylium", "[cH+]1cccccc1", 7, 7, 1, 3, 1},
    {"cyclopentadienide", "[cH-]1cccc1", 5, 5, -1, 2, 1},
    {"imidazolium", "c1c[nH+]c[nH]1", 5, 5, 1, 2, 1},
    {"pyridinium", "c1cc[nH+]cc1", 6, 6, 1, 3, 1},
    {"nitrobenzene", "c1ccccc1N(=O)=O", 9, 5, 0, 4, 1},
    {"nitromethane, charged", "C[N+](=O)[O-]", 4, 3, 0, 1, 1},
    {"nitromethane, pentavalent", "CN(=O)=O", 4, 3, 0, 1, 1},
    {"trimethylamine oxide", "CN(C)(C)=O", 5, 9, 0, 0, 1},
    {"methyl azide", "CN=N#N", 4, 3, 0, 2, 1},
    {"sodium chloride", "[Na+].[Cl-]", 2, 0, 0, 0, 2},
    {"tetramethylammonium bromide", "C[N+](C)(C)C.[Br-]", 6, 12, 0, 0, 2},
    {"sodium sulfate", "[O-]S(=O)(=O)[O-].[Na+].[Na+]", 7, 0, 0, 2, 3},
    {"sodium acetate, interleaved", "CC(=O)[O-].[Na+]", 5, 3, 0, 1, 2},
    {"deuterated methanol", "[2H]C([2H])([2H])O", 2, 4, 0, 0, 1},
    {"chloride in a branch", "C(.[Cl-])[NH3+]", 3, 6, 0, 0, 2},
    {"iron(III)", "[Fe+3]", 1, 0, 3, 0, 1},
    {"hydroxide", "[OH-]", 1, 1, -1, 0, 1},
    {"dianion by sign run", "[O--]", 1, 0, -2, 0, 1},
    {"sulfur hexafluoride", "FS(F)(F)(F)(F)F", 7, 0, 0, 0, 1},
    {"phosphoric acid", "OP(=O)(O)O", 5, 3, 0, 1, 1},
    {"ring label zero", "C0CC0", 3, 6, 0, 0, 1},
};

class SmilesMoleculeTest : public SmilesReaderTest,
                           public ::testing::WithParamInterface<MoleculeCase> {};

TEST_P(SmilesMoleculeTest, CountsAndValencesAreSound) {
  const MoleculeCase& c = GetParam();
  ASSERT_EQ(parse(c.smiles), 2) << smilesErrorReason;
  const auto s = summarise_current();
  EXPECT_EQ(s.heavy_atoms, c.heavy_atoms);
  EXPECT_EQ(s.hydrogens, c.hydrogens);
  EXPECT_EQ(s.charge, c.charge);
  EXPECT_EQ(s.double_bonds, c.double_bonds);
  EXPECT_EQ(s.fragments, c.fragments);
  // None of these molecules may give a valence warning, so rewritten groups must come out with
  // normal valences.
  EXPECT_FALSE(capture_.contains("Unnormal valence state")) << capture_.text();
  // Fragments are contiguous and each is connected within itself.
  for (int f = 0; f < currentCT->nFragments; ++f) {
    // Fragment ranges are inclusive atom numbers, so every neighbour must fall inside its own
    // atom's range.
    for (int n = currentCT->fragmentFirst[f]; n <= currentCT->fragmentLast[f]; ++n) {
      for (int k = 0; k < kMaxNeighbours; ++k) {
        const int m = atomOf(currentCT, n).nbr[k];
        if (m == 0) continue;
        EXPECT_GE(m, currentCT->fragmentFirst[f]);
        EXPECT_LE(m, currentCT->fragmentLast[f]);
        // Each bond is stored on both atoms with the same order and flags.
        const int back = neighbourPlace(currentCT, m, n);
        ASSERT_GE(back, 0);
        EXPECT_EQ(atomOf(currentCT, m).bondOrder[back], atomOf(currentCT, n).bondOrder[k]);
        EXPECT_EQ(atomOf(currentCT, m).bondFlags[back], atomOf(currentCT, n).bondFlags[k]);
      }
    }
  }
  // The aromatic bond bit stays only on ring bonds.
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int m = atomOf(currentCT, n).nbr[k];
      // bondInRing reports whether the pair lies on a perceived ring.
      if (m != 0 && (atomOf(currentCT, n).bondFlags[k] & kBondAromaticBit)) {
        EXPECT_TRUE(bondInRing(n, m)) << n << "-" << m;
      }
    }
  }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// turning "pyridine N-oxide, uncharged" into pyridine_N_oxide__uncharged.
INSTANTIATE_TEST_SUITE_P(Molecules, SmilesMoleculeTest, ::testing::ValuesIn(kMolecules),
                         [](const ::testing::TestParamInfo<MoleculeCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             const char ch = *p;
                             if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                                 (ch >= '0' && ch <= '9')) {
                               name += ch;
                             } else {
                               name += '_';
                             }
                           }
                           return name;
                         });

TEST_F(SmilesReaderTest, NitroGroupIsChargeSeparated) {
  // The pentavalent nitrogen is rewritten to the charge-separated form: N+ with one N=O and one
  // N-O-.
  ASSERT_EQ(parse("CN(=O)=O"), 2);
  const CTAtom& n = atomOf(currentCT, 2);
  const CTAtom& o1 = atomOf(currentCT, 3);
  const CTAtom& o2 = atomOf(currentCT, 4);
  EXPECT_EQ(n.charge, 1);
  EXPECT_EQ(n.freeElectrons, 0);
  EXPECT_EQ(o1.charge, 0);
  EXPECT_EQ(o1.freeElectrons, 4);
  EXPECT_EQ(o1.bondOrder[0], 2);
  EXPECT_EQ(o2.charge, -1);
  EXPECT_EQ(o2.freeElectrons, 6);
  EXPECT_EQ(o2.bondOrder[0], 1);
  // The nitrogen's bond to atom 4 is the single one.
  EXPECT_EQ(n.bondOrder[neighbourPlace(currentCT, 2, 4)], 1);
}

TEST_F(SmilesReaderTest, AzideTerminalNitrogenIsCharged) {
  // The written N#N triple becomes a double bond, with the middle nitrogen +1 and the terminal
  // nitrogen -1 keeping four free electrons.
  ASSERT_EQ(parse("CN=N#N"), 2);
  EXPECT_EQ(atomOf(currentCT, 3).charge, 1);
  EXPECT_EQ(atomOf(currentCT, 4).charge, -1);
  EXPECT_EQ(atomOf(currentCT, 4).freeElectrons, 4);
  EXPECT_EQ(atomOf(currentCT, 4).bondOrder[0], 2);
}

TEST_F(SmilesReaderTest, InterleavedFragmentsKeepWarningColumns) {
  // The chloride is renumbered behind the carbon chain; the valence warning
  // on the pentavalent carbon must still point at its own column.
  ASSERT_EQ(parse("C(.[Cl-])C(F)(F)(F)(F)F"), 2);
  EXPECT_EQ(currentCT->nFragments, 2);
  EXPECT_EQ(atomOf(currentCT, currentCT->nAtoms).element, 17);
  EXPECT_TRUE(
      capture_.contains(smiles_warning("Unnormal valence state", "C(.[Cl-])C(F)(F)(F)(F)F", 9)))
      << capture_.text();
}

TEST_F(SmilesReaderTest, WarningColumnsHoldPastTheFirstColumnBlock) {
  // Bracket hydrogens number more atoms than the text has characters, so the
  // column table grows while the text is read; the warning on the last atom
  // still points at its own column.
  std::string text;
  // Each "[CH4]." is six characters and five atoms, so 120 copies give 600 atoms from 720
  // characters, and column 720 is the carbon written after them.
  for (int i = 0; i < 120; ++i) text += "[CH4].";
  const int column = static_cast<int>(text.size());
  text += "C(F)(F)(F)(F)F";
  ASSERT_EQ(parse(text), 2);
  EXPECT_GT(currentCT->nAtoms, 600);
  EXPECT_TRUE(capture_.contains(smiles_warning("Unnormal valence state", text, column)))
      << capture_.text();
  // The column table is released after a successful read as well.
  EXPECT_EQ(columnOf, nullptr);
}

TEST_F(SmilesReaderTest, NameHoldsTheFirst79Characters) {
  const std::string chain(120, 'C');
  ASSERT_EQ(parse(chain), 2);
  EXPECT_EQ(std::string(currentCT->name), chain.substr(0, 79));
}

// ---------------------------------------------------------------------------
// Limits: hostile text fails with a reason, never with a crash or overrun.

TEST_F(SmilesReaderTest, TooManyAtomsForTheColumnTable) {
  // One atom fewer than the table size is the largest text that reads.
  const std::string fits(kColumnTableSize - 1, 'C');
  ASSERT_EQ(parse(fits), 2);
  EXPECT_EQ(currentCT->nAtoms, kColumnTableSize - 1);

  const std::string too_long(kColumnTableSize, 'C');
  EXPECT_EQ(parse(too_long), 0);
  EXPECT_EQ(smilesErrorReason, "Too many atoms (at most 32767)");
  // The error points at the last carbon, the first atom that does not fit.
  EXPECT_EQ(smilesErrorColumn, kColumnTableSize - 1);

  // Inside a branch the limit is reported as itself, not as a bad branch;
  // hydrogens written in brackets count as atoms too.
  const std::string in_branch = "C(" + std::string(kColumnTableSize, 'C') + ")";
  EXPECT_EQ(parse(in_branch), 0);
  EXPECT_EQ(smilesErrorReason, "Too many atoms (at most 32767)");
  std::string hydrogens;
  // kColumnTableSize / 5 + 1 groups of five atoms always exceed kColumnTableSize, though the text
  // has fewer characters than atoms.
  for (int i = 0; i <= kColumnTableSize / 5; ++i) hydrogens += "[CH4].";
  EXPECT_EQ(parse(hydrogens), 0);
  EXPECT_EQ(smilesErrorReason, "Too many atoms (at most 32767)");
}

TEST_F(SmilesReaderTest, DeepBranchNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "C(";
  deep += "C";
  for (int i = 0; i < 5000; ++i) deep += ")";
  EXPECT_EQ(parse(deep), 0);
  EXPECT_EQ(smilesErrorReason, "Branches nested too deeply");
  // Each "C(" takes two characters, so the '(' that opens depth kMaxBranchDepth + 1 sits at index
  // 2 * kMaxBranchDepth + 1.
  EXPECT_EQ(smilesErrorColumn, 2 * kMaxBranchDepth + 1);

  // Exactly kMaxBranchDepth levels must still read.
  std::string allowed;
  for (int i = 0; i < kMaxBranchDepth; ++i) allowed += "C(";
  allowed += "C";
  for (int i = 0; i < kMaxBranchDepth; ++i) allowed += ")";
  EXPECT_EQ(parse(allowed), 2) << smilesErrorReason;
}

TEST_F(SmilesReaderTest, UnterminatedGroupsFailCleanly) {
  struct Case {
    const char* smiles;
    const char* reason;
  };
  const Case cases[] = {
      {"[", "Too many ['s"},
      {"C[", "Too many ['s"},
      {"[[[[", "Too many ['s"},
      {"(", "Too many ('s"},
      {"C((((", "Too many ('s"},
      {"C{", "Reading atomic charge qualifier"},
      {"C{+{+}", "Too many {'s"},
      {"[13", "Too many ['s"},
      {"%", "General error while interpreting this character"},
      {"C%", "General error while interpreting this character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(parse(c.smiles), 0);
    EXPECT_EQ(smilesErrorReason, c.reason);
  }
}

TEST_F(SmilesReaderTest, LargeNumbersStayBounded) {
  // A three-digit mass is kept; [1000C] in the error table is refused.
  EXPECT_EQ(parse("[999C]"), 2);
  EXPECT_EQ(atomOf(currentCT, 1).mass, 999);
  // Charges too long for an int are refused with a reason rather than overflowing.
  EXPECT_EQ(parse("C{+99999999999999999999}"), 0);
  EXPECT_EQ(smilesErrorReason, "Reading atomic charge qualifier");
  EXPECT_EQ(parse("[C+99999999999]"), 0);
  EXPECT_EQ(smilesErrorReason, "Reading bracketed atom");
  // %99 is a valid two-digit label that closes one ring.
  EXPECT_EQ(parse("C%99CC%99"), 2);
  EXPECT_EQ(nRings, 1);
  EXPECT_EQ(parse("[C@OH99](F)(F)(F)(F)(F)F"), 0);
  EXPECT_EQ(smilesErrorReason, "Stereo permutation not implemented");
}

// ---------------------------------------------------------------------------
// Open labels after a failed parse; explicit hydrogens.

TEST_F(SmilesReaderTest, DiscardPendingLabelsWarnsOnRequest) {
  // The failed text leaves labels 1 and 2 open, so the list keeps both.
  ASSERT_EQ(parse("C1CC2(C"), 0);
  ASSERT_EQ(pendingLabels.size(), 2u);
  capture_.clear();
  // With 1 each open label warns, newest first: label 2 at column 4, then label 1 at column 1.
  discardPendingLabels(1);
  EXPECT_EQ(capture_.text(), smiles_warning("Un-paired label--inserting APO", "C1CC2(C", 4) +
                                 smiles_warning("Un-paired label--inserting APO", "C1CC2(C", 1));
  EXPECT_TRUE(pendingLabels.empty());

  ASSERT_EQ(parse("C1CC(C"), 0);
  capture_.clear();
  // With 0 the labels are dropped silently; both calls empty the list.
  discardPendingLabels(0);
  EXPECT_EQ(capture_.text(), "");
  EXPECT_TRUE(pendingLabels.empty());
}

TEST_F(SmilesReaderTest, ExplicitHydrogensJoinTheirFragments) {
  ASSERT_EQ(parse("C.O"), 2);
  // Methane adds four hydrogens and water two.
  EXPECT_EQ(makeHydrogensExplicit(), 6);
  ASSERT_EQ(currentCT->nAtoms, 8);
  EXPECT_EQ(currentCT->fillHydrogens, 0);
  ASSERT_EQ(currentCT->nFragments, 2);
  // Each hydrogen goes right after its own fragment: methane covers atoms 1 to 5, and the oxygen
  // moves to 6 with its hydrogens at 7 and 8.
  EXPECT_EQ(currentCT->fragmentFirst[0], 1);
  EXPECT_EQ(currentCT->fragmentLast[0], 5);
  EXPECT_EQ(currentCT->fragmentFirst[1], 6);
  EXPECT_EQ(currentCT->fragmentLast[1], 8);
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const CTAtom& a = atomOf(currentCT, n);
    EXPECT_EQ(a.nHydrogens, 0);
    EXPECT_EQ(a.number, n);
    if (a.element == 1) {
      // Added hydrogens carry only the added-hydrogen flag.
      EXPECT_EQ(a.atomFlags, kAtomAddedHydrogen);
      EXPECT_EQ(neighbourCount(currentCT, n), 1);
      EXPECT_EQ(atomOf(currentCT, a.nbr[0]).element, n <= 5 ? 6 : 8);
      EXPECT_GE(neighbourPlace(currentCT, a.nbr[0], n), 0);
    }
  }
  // Six bonds, all X-H: four from carbon and two from oxygen.
  EXPECT_EQ(nBonds, 6);
  // Nothing is left to add.
  EXPECT_EQ(makeHydrogensExplicit(), 0);
  EXPECT_EQ(currentCT->nAtoms, 8);
}

TEST_F(SmilesReaderTest, ExplicitHydrogensGrowCoordinateArrays) {
  ASSERT_EQ(parse("CO"), 2);
  // Three coordinates per atom, so six values for the two atoms; the test owns this array and
  // frees it at the end.
  coords3D = static_cast<double*>(std::calloc(6, sizeof(double)));
  for (int i = 0; i < 6; ++i) coords3D[i] = 1.0 + i;
  EXPECT_EQ(makeHydrogensExplicit(), 4);
  ASSERT_EQ(currentCT->nAtoms, 6);
  // After four hydrogens are added the array holds 18 values: the old six are kept and the new
  // ones are 0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(coords3D[i], 1.0 + i);
  for (int i = 6; i < 18; ++i) EXPECT_EQ(coords3D[i], 0.0);
  // The fragments still cover every atom.
  EXPECT_EQ(currentCT->fragmentLast[currentCT->nFragments - 1], 6);
  std::free(coords3D);
  coords3D = nullptr;
}

TEST_F(SmilesReaderTest, ExplicitHydrogensLeaveWrittenHydrogensAlone) {
  ASSERT_EQ(parse("[NH4+]"), 2);
  // Bracket hydrogens are already atoms, so none are added.
  EXPECT_EQ(makeHydrogensExplicit(), 0);
  EXPECT_EQ(currentCT->nAtoms, 5);
  ASSERT_EQ(parse("c1ccccc1"), 2);
  // Benzene gains one hydrogen per carbon, giving 12 atoms, and still has one ring.
  EXPECT_EQ(makeHydrogensExplicit(), 6);
  EXPECT_EQ(currentCT->nAtoms, 12);
  EXPECT_EQ(nRings, 1);
}

}  // namespace
