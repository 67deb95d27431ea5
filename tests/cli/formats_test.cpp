// Tests of the front end's file formats: molfile reading (V2000, V3000,
// property lines, data fields, Windows line ends, malformed records with
// their line numbers), SD writing and its round trip, MOL2 types, the
// molecule record <-> CT conversion, JSON text and input splitting.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/formats/ct_convert.h"
#include "cli/formats/json.h"
#include "cli/formats/mol2.h"
#include "cli/formats/molecule.h"
#include "cli/formats/molfile.h"
#include "cli/input.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Cli;
using namespace Dravin::Implementation;

// Acetate with a 13C methyl, a radical-free V2000 record with two data fields.
const char* const kAcetate =
    "acetate\n"
    "  test      2D\n"
    "comment line\n"
    "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.2500    1.2990    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.2500   -1.2990    0.0000 O   0  5  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n"
    "  2  3  2  0\n"
    "  2  4  1  0\n"
    "M  CHG  1   4  -1\n"
    "M  ISO  1   1  13\n"
    "M  END\n"
    "> <ID>\n"
    "A-17\n"
    "\n"
    "> <NOTE>\n"
    "two\n"
    "lines\n"
    "\n"
    "$$$$\n";

// Puts a carriage return before every newline, so "a\nb" becomes "a\r\nb". It lets the reader be
// checked on Windows line ends with the same record.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Records a non-fatal failure carrying the reader's error text, but still returns the molecule so
// the caller's later checks run and report too.
Molecule read_ok(const std::string& text) {
  Molecule mol;
  std::string error;
  EXPECT_TRUE(readMolfile(text, mol, error)) << error;
  return mol;
}

// Molfile atom numbers start at 1 while the vector starts at 0. So M  ISO on atom 1 lands in
// atoms[0], and M  CHG on atom 4 lands in atoms[3].
void expect_acetate(const Molecule& mol) {
  EXPECT_EQ(mol.name, "acetate");
  EXPECT_EQ(mol.comment, "comment line");
  EXPECT_EQ(mol.dimension, 2);
  ASSERT_EQ(mol.atoms.size(), 4u);
  ASSERT_EQ(mol.bonds.size(), 3u);
  EXPECT_EQ(mol.atoms[0].mass, 13);
  EXPECT_EQ(mol.atoms[3].charge, -1);
  EXPECT_EQ(mol.atoms[2].element, 8);
  // The column text "1.2990" must parse to 1.299 exactly as a double.
  EXPECT_DOUBLE_EQ(mol.atoms[2].y, 1.299);
  EXPECT_EQ(mol.bonds[1].order, 2);
  ASSERT_EQ(mol.data.size(), 2u);
  EXPECT_EQ(mol.data[0], (std::pair<std::string, std::string>("ID", "A-17")));
  // A data field's lines are joined with "\n", and the blank line that ends the field is not kept.
  // Fields stay in file order.
  EXPECT_EQ(mol.data[1], (std::pair<std::string, std::string>("NOTE", "two\nlines")));
}

TEST(Molfile, ReadsV2000WithPropertiesAndDataUnixOrWindowsLineEnds) {
  {
    SCOPED_TRACE("unix");
    expect_acetate(read_ok(kAcetate));
  }
  {
    SCOPED_TRACE("windows");
    expect_acetate(read_ok(with_crlf(kAcetate)));
  }
}

// Checks charges and radicals taken from the atom lines, and that an M  CHG line overrides them.
TEST(Molfile, AtomLineChargeCodesRadicalsAndChargeLinesReplacingThem) {
  // Atom-line charge code 3 (+1) on N, code 4 (doublet) on C; no M  CHG.
  const std::string text =
      "\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 N   0  3  0  0  0  0  0  0  0  0  0  0\n"
      "    1.0000    0.0000    0.0000 C   0  4  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\nM  END\n";
  const Molecule mol = read_ok(text);
  // Charge code 3 on the atom line gives +1, as the comment above states.
  EXPECT_EQ(mol.atoms[0].charge, 1);
  // Code 4 sets no charge here; it gives radical 2.
  EXPECT_EQ(mol.atoms[1].radical, 2);
  // An M  CHG line resets every atom-line charge.
  std::string replaced = text;
  // Puts the property line just before M  END, so it still falls inside the property block.
  replaced.insert(replaced.find("M  END"), "M  CHG  1   2   1\n");
  const Molecule mol2 = read_ok(replaced);
  // Atom 1 kept its +1 from code 3 in the first read. Once any M  CHG line appears, that +1 is
  // gone.
  EXPECT_EQ(mol2.atoms[0].charge, 0);
  EXPECT_EQ(mol2.atoms[1].charge, 1);
}

TEST(Molfile, ReadsV3000) {
  const std::string text =
      "pyridinium\n  test      3D\n\n"
      "  0  0  0     0  0            999 V3000\n"
      "M  V30 BEGIN CTAB\n"
      "M  V30 COUNTS 7 7 0 0 0\n"
      "M  V30 BEGIN ATOM\n"
      "M  V30 1 N 0 0 0.5 0 CHG=1\n"
      "M  V30 2 C 1 0 0 0\n"
      "M  V30 3 C 2 0 0 0\n"
      "M  V30 4 C 3 0 0 0 MASS=13\n"
      "M  V30 5 C 4 0 0 0\n"
      "M  V30 6 C 5 0 0 0 -\n"
      "M  V30 RAD=2\n"
      "M  V30 7 C 6 0 0 0\n"
      "M  V30 END ATOM\n"
      "M  V30 BEGIN BOND\n"
      "M  V30 1 4 1 2\nM  V30 2 4 2 3\nM  V30 3 4 3 4\nM  V30 4 4 4 5\nM  V30 5 4 5 6\n"
      "M  V30 6 4 6 1\nM  V30 7 1 1 7 CFG=1\n"
      "M  V30 END BOND\n"
      "M  V30 END CTAB\n"
      "M  END\n";
  const Molecule mol = read_ok(text);
  // The dimension comes from the "3D" in the second header line, as "2D" gave 2 for acetate.
  EXPECT_EQ(mol.dimension, 3);
  ASSERT_EQ(mol.atoms.size(), 7u);
  ASSERT_EQ(mol.bonds.size(), 7u);
  EXPECT_EQ(mol.atoms[0].charge, 1);
  EXPECT_EQ(mol.atoms[3].mass, 13);
  // Atom 6's line ends in "-", so RAD=2 on the next M  V30 line still belongs to atom 6.
  EXPECT_EQ(mol.atoms[5].radical, 2);
  // V3000 bond type 4 is stored as the reader's aromatic code, not as a literal 4.
  EXPECT_EQ(mol.bonds[0].order, kBondAromaticCode);
  // CFG=1 on bond 7 becomes stereo 1 in the record.
  EXPECT_EQ(mol.bonds[6].stereo, 1);
}

// One bad record: a label for the trace, the input text, and a piece of text the error message
// must contain.
struct Malformed {
  const char* name;
  std::string text;
  const char* error;
};

TEST(Molfile, MalformedRecordsNameTheirLine) {
  const std::string head = "x\n\n\n";
  const std::string atom =
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";
  const Malformed cases[] = {
      {"too few lines", "x\n\n", "line 3: record ends before the counts line"},
      {"bad counts", head + "  a  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n",
       "line 4: unreadable counts line"},
      {"short atom block", head + "  3  0  0  0  0  0  0  0  0  0999 V2000\n" + atom,
       "line 6: record ends inside the atom or bond block"},
      {"short atom line",
       head + "  1  0  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000\nM  END\n",
       "line 5: atom line too short"},
      {"bad coordinate",
       head + "  1  0  0  0  0  0  0  0  0  0999 V2000\n    0.0x00    0.0000    0.0000 C   0  0\nM "
              " END\n",
       "line 5: unreadable coordinates"},
      {"bond to a missing atom",
       head + "  1  1  0  0  0  0  0  0  0  0999 V2000\n" + atom + "  1  2  1  0\nM  END\n",
       "line 6: bond names an atom that does not exist"},
      {"query bond",
       head + "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + atom + atom + "  1  2  8  0\nM  END\n",
       "line 7: bond type 8 is not supported"},
      {"no end", head + "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom,
       "line 6: no M  END line"},
      {"charge of a missing atom",
       head + "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom + "M  CHG  1   5   1\nM  END\n",
       "line 6: M  CHG names atom 5 that does not exist"},
      {"V3000 count mismatch",
       head +
           "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 2 0 0 0 0\n"
           "M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 END ATOM\nM  V30 END CTAB\nM  END\n",
       "COUNTS names 2 atoms but the block holds 1"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    Molecule mol;
    std::string error;
    EXPECT_FALSE(readMolfile(c.text, mol, error));
    // Matching is by substring, so the real message may carry more text around the expected part.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Writes the parsed acetate and reads it back, so the writer must emit everything expect_acetate
// checks, data fields included.
TEST(SdWriter, RoundTripKeepsAtomsBondsChargesIsotopesNameAndData) {
  const Molecule in = read_ok(kAcetate);
  const std::string written = writeSdRecord(in);
  // The property lines must come out in the same fixed columns the reader accepted.
  EXPECT_NE(written.find("M  CHG  1   4  -1"), std::string::npos) << written;
  EXPECT_NE(written.find("M  ISO  1   1  13"), std::string::npos);
  // The last five characters must be the "$$$$" record terminator and its newline.
  EXPECT_EQ(written.substr(written.size() - 5), "$$$$\n");
  expect_acetate(read_ok(written));
}

// Writing 1200 atoms forces the switch to V3000. The test name puts the limit at 999.
TEST(SdWriter, SwitchesToV3000BeyondNineHundredNinetyNineAtoms) {
  Molecule chain;
  chain.name = "C1200";
  for (int i = 0; i < 1200; ++i) {
    MolAtom a;
    a.x = 1.5 * i;
    chain.atoms.push_back(a);
    // Atom numbers are 1-based, so bond i joins atoms i and i+1. Bond 1 is 1–2, and the last bond,
    // i = 1199, is 1199–1200.
    if (i > 0) chain.bonds.push_back(MolBond{i, i + 1, 1, 0});
  }
  // One charged atom checks that charges survive the V3000 path, not only coordinates.
  chain.atoms[5].charge = -2;
  chain.dimension = 2;
  const std::string written = writeSdRecord(chain);
  EXPECT_NE(written.find("V3000"), std::string::npos);
  const Molecule back = read_ok(written);
  ASSERT_EQ(back.atoms.size(), 1200u);
  ASSERT_EQ(back.bonds.size(), 1199u);
  EXPECT_EQ(back.atoms[5].charge, -2);
  // The last atom's x is 1.5 * 1199 = 1798.5. It must come back exactly through text.
  EXPECT_DOUBLE_EQ(back.atoms[1199].x, 1.5 * 1199);
  // bonds[1198] is the bond made when i = 1199, so its second atom is 1200.
  EXPECT_EQ(back.bonds[1198].b, 1200);
  // Small molecules stay V2000 unless V3000 is asked for.
  const Molecule small = read_ok(kAcetate);
  EXPECT_NE(writeSdRecord(small).find("V2000"), std::string::npos);
  SdWriteOptions v3;
  v3.forceV3000 = true;
  // Forcing V3000 on a small record must still round-trip every acetate field.
  expect_acetate(read_ok(writeSdRecord(small, v3)));
}

// Symbols that are no element are written back as read: a V3000 word with a
// blank, a quote or a parenthesis is quoted, its quotes doubled (found by the
// molfile fuzzer).
TEST(SdWriter, V3000KeepsSymbolsWithBlanksAndQuotes) {
  Molecule mol;
  // Each symbol has a blank, a quote or a parenthesis, except "A\"\"B", which already holds two
  // quotes that quoting must double again.
  for (const char* symbol : {"R 1", "S \"", "\"", "A\"\"B", "H(", "C)"}) {
    MolAtom a;
    // Element 0 marks an atom known only by its symbol text.
    a.element = 0;
    a.symbol = symbol;
    mol.atoms.push_back(a);
  }
  SdWriteOptions v3;
  v3.forceV3000 = true;
  const Molecule back = read_ok(writeSdRecord(mol, v3));
  ASSERT_EQ(back.atoms.size(), mol.atoms.size());
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    EXPECT_EQ(back.atoms[i].element, 0);
    EXPECT_EQ(back.atoms[i].symbol, mol.atoms[i].symbol);
  }
}

// The bonds are {first atom, second atom, order}, with 1-based atom numbers. The expected hydrogen
// counts are listed per atom, in order.
struct HydrogenCase {
  const char* name;
  std::vector<std::pair<int, int>> atoms;  // element, charge
  std::vector<std::array<int, 3>> bonds;
  std::vector<int> hydrogens;
};

// For example, the sulfone S carries two double and two single bonds, a valence of six, so it gets
// 0 H. Each methyl C has one single bond, so it gets 3.
TEST(MoleculeRecord, ImplicitHydrogensByValenceRules) {
  const HydrogenCase cases[] = {
      {"ethanol", {{6, 0}, {6, 0}, {8, 0}}, {{1, 2, 1}, {2, 3, 1}}, {3, 2, 1}},
      {"ammonium", {{7, 1}}, {}, {4}},
      {"acetate O-", {{6, 0}, {8, -1}}, {{1, 2, 1}}, {3, 0}},
      {"benzene (aromatic)",
       {{6, 0}, {6, 0}, {6, 0}, {6, 0}, {6, 0}, {6, 0}},
       {{1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {4, 5, 4}, {5, 6, 4}, {6, 1, 4}},
       {1, 1, 1, 1, 1, 1}},
      {"sulfone S",
       {{16, 0}, {8, 0}, {8, 0}, {6, 0}, {6, 0}},
       {{1, 2, 2}, {1, 3, 2}, {1, 4, 1}, {1, 5, 1}},
       {0, 0, 0, 3, 3}},
      {"phosphate P",
       {{15, 0}, {8, 0}, {8, 0}, {8, 0}, {8, 0}},
       {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}},
       {0, 0, 1, 1, 1}},
  };
  for (const HydrogenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Molecule mol;
    for (auto [z, q] : c.atoms) {
      MolAtom a;
      a.element = z;
      a.charge = q;
      mol.atoms.push_back(a);
    }
    for (auto [a, b, o] : c.bonds) mol.bonds.push_back(MolBond{a, b, o, 0});
    for (std::size_t i = 0; i < c.hydrogens.size(); ++i) {
      // implicitHydrogens takes the 1-based atom number, hence i + 1.
      EXPECT_EQ(implicitHydrogens(mol, static_cast<int>(i) + 1), c.hydrogens[i])
          << "atom " << i + 1;
    }
  }
}

// Record atoms 1 (O-) and 3 to 8 (the aromatic ring) form phenolate. Atom 2, Na+, has no bonds and
// so forms a second fragment.
TEST(MoleculeRecord, ToCoreCTKeepsFragmentsChargesAndKekulisesAromaticBonds) {
  loadStandardValues();
  dravin_test::MessageCapture quiet;
  // Two fragments given interleaved: Na+ between the atoms of phenolate.
  Molecule mol;
  const int elements[] = {8, 11, 6, 6, 6, 6, 6, 6};
  for (int z : elements) {
    MolAtom a;
    a.element = z;
    mol.atoms.push_back(a);
  }
  mol.atoms[0].charge = -1;
  mol.atoms[1].charge = 1;
  mol.bonds = {{1, 3, 1, 0}, {3, 4, 4, 0}, {4, 5, 4, 0}, {5, 6, 4, 0},
               {6, 7, 4, 0}, {7, 8, 4, 0}, {8, 3, 4, 0}};
  std::vector<int> number;
  std::string error;
  // number[i] is the CT atom number given to record atom i + 1.
  ASSERT_TRUE(installMoleculeCT(mol, false, error, &number)) << error;
  EXPECT_EQ(currentCT->nFragments, 2);
  // Phenolate first (its lowest atom is 1), sodium last.
  EXPECT_EQ(number, (std::vector<int>{1, 8, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(atomOf(currentCT, 8).charge, 1);
  EXPECT_EQ(atomOf(currentCT, 1).charge, -1);
  int doubles = 0;
  // CT atoms 2 to 7 are the ring. CT atom 2 bears the O and so has no hydrogen; the other five
  // carry one each.
  for (int n = 2; n <= 7; ++n) {
    EXPECT_EQ(atomOf(currentCT, n).nHydrogens, n == 2 ? 0 : 1);
    // Only the first three slots are read, as each ring carbon has three bonds here. Aromatic
    // bonds must have been turned into alternating single and double bonds.
    for (int k = 0; k < 3; ++k) doubles += atomOf(currentCT, n).bondOrder[k] == 2;
  }
  EXPECT_EQ(doubles, 6);  // three double bonds, each seen from both ends
  // Converting back must keep both fragments' eight atoms and seven bonds.
  const Molecule back = moleculeFromCT(currentCT, nullptr, nullptr);
  EXPECT_EQ(back.atoms.size(), 8u);
  EXPECT_EQ(back.bonds.size(), 7u);
  // Clears the core's current CT so later tests start empty.
  resetCTState();
}

TEST(MoleculeRecord, RefusesWhatTheCoreCannotHold) {
  // The second atom's symbol "R#" is no element. The reader still accepts it, as element 0 with
  // the symbol kept.
  Molecule query = read_ok(
      "\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    1.0000    0.0000    0.0000 R#  0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\nM  END\n");
  ASSERT_EQ(query.atoms.size(), 2u);
  EXPECT_EQ(query.atoms[1].element, 0);
  EXPECT_EQ(query.atoms[1].symbol, "R#");
  std::string error;
  // installMoleculeCT refuses such an atom and names its symbol in the error.
  EXPECT_FALSE(installMoleculeCT(query, false, error));
  EXPECT_NE(error.find("query or pseudo atom 'R#'"), std::string::npos) << error;
  resetCTState();
}

TEST(Mol2, SybylTypesOfTheCoreInAtomAndBondRecords) {
  dravin_test::MessageCapture quiet;
  const Molecule acetate = read_ok(kAcetate);
  std::string out, error;
  // MOL2 output is built from the core's view of the record, so implicit hydrogens become atoms.
  ASSERT_TRUE(writeMol2(acetate, out, error)) << error;
  // The three methyl hydrogens are written as atoms.
  EXPECT_NE(out.find("@<TRIPOS>MOLECULE\nacetate\n7 6 1 0 0\n"), std::string::npos) << out;
  // Reading starts at the ATOM section; the first getline skips its header line.
  std::istringstream lines(out.substr(out.find("@<TRIPOS>ATOM")));
  std::string line;
  std::getline(lines, line);
  std::vector<std::string> types;
  for (int i = 0; i < 7 && std::getline(lines, line); ++i) {
    std::istringstream fields(line);
    std::string id, name, x, y, z, type;
    // In each atom record, the sixth whitespace-separated field is the SYBYL atom type.
    fields >> id >> name >> x >> y >> z >> type;
    types.push_back(type);
  }
  // Both oxygens are typed O.co2, although one has a double bond and the other a charge. So the
  // type follows the carboxylate, not the drawn bond.
  EXPECT_EQ(types, (std::vector<std::string>{"C.3", "C.2", "O.co2", "O.co2", "H", "H", "H"}));
  // The -1 charge is written on an O.co2 atom, along with the substructure name UNL1.
  EXPECT_NE(out.find("O.co2     1 UNL1    -1.0000"), std::string::npos) << out;
  // Bond 2 joins atoms 2 and 3 and was drawn double, yet it is written with type "ar".
  EXPECT_NE(out.find("     2     2     3 ar"), std::string::npos) << out;
}

TEST(Json, StringsAreEscapedAndInvalidUtf8Replaced) {
  EXPECT_EQ(jsonString("a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  EXPECT_EQ(jsonString(std::string("\x01", 1)), "\"\\u0001\"");
  // A valid two-byte UTF-8 sequence passes through as raw bytes; only control characters and
  // invalid bytes are escaped.
  EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(jsonString("bad\xff"), "\"bad\\ufffd\"");
  // A lead byte with no continuation byte is also replaced, not copied.
  EXPECT_EQ(jsonString("\xc3"), "\"\\ufffd\"");  // truncated sequence
  EXPECT_EQ(jsonNumber(0.5), "0.5");
  // Negative zero is written as plain "0".
  EXPECT_EQ(jsonNumber(-0.0), "0");
  // Infinity is written as null, since JSON has no literal for it.
  EXPECT_EQ(jsonNumber(1.0 / 0.0), "null");
}

TEST(Input, SmilesLinesWithNamesCommentsBlanksAndWindowsLineEnds) {
  // There are five physical lines: a comment, a named SMILES, a blank, an indented SMILES with a
  // tab and a trailing space, and a bare "C" with a Unix line end.
  std::istringstream in("# header\r\nCCO ethanol\r\n\r\n  c1ccccc1\tbenzene ring \r\nC\n");
  std::vector<InputRecord> records;
  readSmilesLines(in, "f.smi", records);
  // The comment and the blank line yield no record.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "CCO");
  EXPECT_EQ(records[0].name, "ethanol");
  // The source is the file name and the 1-based physical line, so skipped lines still count.
  EXPECT_EQ(records[0].source, "f.smi:2");
  EXPECT_EQ(records[1].text, "c1ccccc1");
  // The name is everything after the first whitespace, with the trailing blank and "\r" trimmed.
  // The space inside it is kept.
  EXPECT_EQ(records[1].name, "benzene ring");
  EXPECT_EQ(records[2].name, "");
  EXPECT_EQ(records[2].source, "f.smi:5");
}

TEST(Input, SdRecordsSplitAtDollarLinesEmptyOnesSkipped) {
  // kAcetate already ends in "$$$$". The extra "\n$$$$\n" therefore makes an empty record, and the
  // last record has no terminator at all.
  std::istringstream in(std::string(kAcetate) + "\n$$$$\n" + kAcetate +
                        "no-dollar\n\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n");
  std::vector<InputRecord> records;
  readSdRecords(in, "f.sdf", records);
  // The empty record is dropped, and the unterminated last record is still kept at the end of the
  // input.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].name, "acetate");
  EXPECT_EQ(records[1].source, "f.sdf:25");  // after 22 lines, a blank and "$$$$"
  EXPECT_EQ(records[2].name, "no-dollar");
  expect_acetate(read_ok(records[1].text));
}

TEST(Input, KindFromExtensionOrContent) {
  // Extensions are compared without regard to case, and a known extension decides even when the
  // content disagrees.
  EXPECT_EQ(sniffKind("a.SMI", ""), RecordKind::Smiles);
  EXPECT_EQ(sniffKind("a.sdf", "CCO"), RecordKind::Molfile);
  EXPECT_EQ(sniffKind("a.txt", kAcetate), RecordKind::Molfile);
  EXPECT_EQ(sniffKind("a.txt", "CCO x\n"), RecordKind::Smiles);
  EXPECT_EQ(sniffKind("", "x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V3000\n"), RecordKind::Molfile);
}

TEST(Input, UnreadableFileIsReportedAndRecordsAreNumberedOverAllInputs) {
  std::vector<InputRecord> records;
  std::string error;
  std::istringstream standard_input("CC two\n");
  // A SmilesText source carries its record text directly, while "-" stands for the given standard
  // input stream.
  std::vector<InputSource> sources = {{InputSource::Kind::SmilesText, "C one"},
                                      {InputSource::Kind::StandardInput, "-"}};
  ASSERT_TRUE(readInputs(sources, standard_input, records, error)) << error;
  ASSERT_EQ(records.size(), 2u);
  // Record numbers run on across sources: the stdin record follows the one from the literal text,
  // so it is 2.
  EXPECT_EQ(records[1].number, 2);
  EXPECT_EQ(records[1].name, "two");
  sources.push_back({InputSource::Kind::File, "/nonexistent/in.smi"});
  // One unreadable source fails the whole call, and the error names its path.
  EXPECT_FALSE(readInputs(sources, standard_input, records, error));
  EXPECT_NE(error.find("cannot read /nonexistent/in.smi"), std::string::npos) << error;
}

}  // namespace

namespace {

// centre is the 1-based atom number of the stereo centre, in SMILES order.
struct WedgeCase {
  const char* smiles;
  int centre;
};

/// Reads `smiles` with the core, draws it on a simple plan (each centre's
/// neighbours on the four compass points, the rest on a line), assigns the
/// wedges and lets the core perceive the drawing again.
TEST(MoleculeRecord, WedgesReproduceEveryConfigurationForTheCoresPerception) {
  loadStandardValues();
  const WedgeCase cases[] = {
      {"F[C@](Cl)(Br)I", 2}, {"F[C@@](Cl)(Br)I", 2},  {"C[C@H](N)O", 2},
      {"C[C@@H](N)O", 2},    {"N[C@@H](C)C(=O)O", 2}, {"O[C@H]1CCCC[C@@H]1N", 2},
  };
  for (const WedgeCase& c : cases) {
    SCOPED_TRACE(c.smiles);
    dravin_test::MessageCapture quiet;
    ASSERT_EQ(smilesct(c.smiles), 2);
    // The record is taken from the CT parsed from SMILES. The core is then reset, so the CT can be
    // rebuilt from the drawing alone.
    Molecule mol = moleculeFromCT(currentCT, nullptr, nullptr);
    resetCTState();
    // The centre must carry a configuration from the SMILES, or there is nothing to draw.
    ASSERT_NE(mol.atoms[static_cast<std::size_t>(c.centre - 1)].configuration, 0);
    // A plan: the centre at the origin, its neighbours on the compass
    // points in bond order, every other atom on a line far away.
    std::vector<int> around;
    // The centre's neighbours are collected in bond-list order; the k-th neighbour gets spots[k].
    for (const MolBond& b : mol.bonds) {
      if (b.a == c.centre) around.push_back(b.b);
      if (b.b == c.centre) around.push_back(b.a);
    }
    const double spots[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
      // The other atoms sit from x = 10 upwards, with y alternating between 10 and 10.5. Atom
      // index 3, for example, is at (13, 10.5), so no two atoms coincide.
      mol.atoms[i].x = 10.0 + static_cast<double>(i);
      mol.atoms[i].y = 10.0 + 0.5 * static_cast<double>(i % 2);
    }
    mol.atoms[static_cast<std::size_t>(c.centre - 1)].x = 0;
    mol.atoms[static_cast<std::size_t>(c.centre - 1)].y = 0;
    for (std::size_t k = 0; k < around.size(); ++k) {
      mol.atoms[static_cast<std::size_t>(around[k] - 1)].x = spots[k][0];
      mol.atoms[static_cast<std::size_t>(around[k] - 1)].y = spots[k][1];
    }
    mol.dimension = 2;
    // Only the centre on the plan has a configuration to draw.
    for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
      // The ring case has a second centre. Clearing it leaves one wedge to expect.
      if (static_cast<int>(i) + 1 != c.centre) mol.atoms[i].configuration = 0;
    }
    assignWedges(mol);
    int wedges = 0;
    for (const MolBond& b : mol.bonds) {
      // Stereo codes 1 and 6 both count as a wedge.
      if (b.stereo == 1 || b.stereo == 6) {
        ++wedges;
        EXPECT_EQ(b.a, c.centre);  // narrow end at the centre
      }
    }
    EXPECT_EQ(wedges, 1);
    // Forget the configurations; the core reads them from the drawing.
    const int expected = mol.atoms[static_cast<std::size_t>(c.centre - 1)].configuration;
    for (MolAtom& a : mol.atoms) a.configuration = 0;
    std::string error;
    std::vector<int> number;
    ASSERT_TRUE(installMoleculeCT(mol, false, error, &number)) << error;
    buildBondList();
    perceiveRings(1);
    ASSERT_NE(correct(1), 0);
    prepareGeometry();
    // The centre is found through the number map, as installing may renumber atoms. Its perceived
    // parity must equal the saved configuration.
    EXPECT_EQ(atomOf(currentCT, number[static_cast<std::size_t>(c.centre - 1)]).stereoParity,
              expected);
    // Frees the core's molecule state before the next case parses a new SMILES.
    Dravin::release_molecule_state();
  }
}

// Counter-ions and other small parts go in a row to the right of the largest
// part, vertically centred on it, each moved rigidly; one part stays put.
TEST(Fragments, SmallPartsGoBesideTheLargest) {
  Molecule mol;
  auto atom = [&](int element, double x, double y) {
    MolAtom a;
    a.element = element;
    a.x = x;
    a.y = y;
    mol.atoms.push_back(a);
  };
  // A three-atom chain at the bottom, a two-atom part above it, a lone ion.
  atom(6, 0.0, 0.0);
  atom(6, 1.5, 0.0);
  atom(8, 3.0, 0.0);
  atom(6, 0.0, 5.0);
  atom(8, 1.5, 5.0);
  atom(11, 0.0, 9.0);
  // The parts are a chain of atoms 1 to 3, a pair of atoms 4 and 5, and atom 6 with no bonds.
  mol.bonds = {{1, 2, 1, 0, 0}, {2, 3, 1, 0, 0}, {4, 5, 1, 0, 0}};
  const Molecule before = mol;
  arrangeFragmentsBeside(mol);
  // The three-atom chain is the largest part, and it stays where it was.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mol.atoms[static_cast<std::size_t>(i)].x,
              before.atoms[static_cast<std::size_t>(i)].x);
    EXPECT_EQ(mol.atoms[static_cast<std::size_t>(i)].y,
              before.atoms[static_cast<std::size_t>(i)].y);
  }
  // The chain's right edge is x = 3.0. A gap of 1.5 * 1.5 = 2.25 puts the pair's left atom at
  // 5.25, on the chain's centre line, y = 0.
  EXPECT_NEAR(mol.atoms[3].x, 3.0 + 1.5 * 1.5, 1e-9);
  EXPECT_NEAR(mol.atoms[3].y, 0.0, 1e-9);
  EXPECT_NEAR(mol.atoms[4].x - mol.atoms[3].x, 1.5, 1e-9);  // rigid
  // The pair ends at 6.75, so the ion goes at 6.75 + 2.25 = 9.0.
  EXPECT_NEAR(mol.atoms[5].x, mol.atoms[4].x + 1.5 * 1.5, 1e-9);
  EXPECT_NEAR(mol.atoms[5].y, 0.0, 1e-9);

  // The chain alone is one part, so arranging it must move nothing.
  Molecule single = before;
  single.atoms.resize(3);
  single.bonds.resize(2);
  const Molecule kept = single;
  arrangeFragmentsBeside(single);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(single.atoms[i].x, kept.atoms[i].x);
}

}  // namespace
