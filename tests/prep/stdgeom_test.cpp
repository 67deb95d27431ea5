// Standard geometry lookups: atom-type and key texts, standard bond lengths
// (Hückel relation, table, bond-valence formula, default) and standard bond
// angles (ring cases, tables, ideal polyhedra).
#include "dravin/prep/stdgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/prepstate.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;
using dravin_test::MessageCapture;

// Factor from degrees to radians; bondAngle answers in radians, so 108 degrees is compared as 108
// * kDeg, about 1.88496.
constexpr double kDeg = std::numbers::pi / 180.0;

// Each StdGeom test starts from freshly loaded standard tables and default preparation switches;
// TearDown clears both the preparation and the data state so no table or switch reaches the next
// test.
class StdGeom : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading the standard values prints messages; the capture keeps them out of the test output.
    MessageCapture quiet;
    loadStandardValues();
    // Resetting after the load puts switches such as bondLengthWarnings and bondLengthErrors at 1,
    // which the message tests rely on.
    resetPrepState();
  }
  void TearDown() override {
    resetPrepState();
    resetDataState();
  }
};

// ---------------------------------------------------------------------------
// Key texts.

TEST(StdGeomKeys, AtomTypeText) {
  // Element number, geometry code and the expected type text: codes 2 to 8 add a suffix (6/4 gives
  // CSP3, 44/6 gives RuD2SP3), while 0, 1, 9 and -1 leave the bare symbol.
  struct Case {
    int element;
    int geometry;
    const char* text;
  };
  // The last row shows that codes 106 and 120 read as R and 114 as **, with the geometry suffix
  // still added where the code has one.
  const Case cases[] = {
      {6, 2, "CSP"},      {6, 3, "CSP2"},   {6, 4, "CSP3"},   {15, 5, "PDSP3"},
      {44, 6, "RuD2SP3"}, {16, 7, "SS-4"},  {16, 8, "SSP-5"}, {17, 1, "Cl"},
      {1, 1, "H"},        {53, 0, "I"},     {6, 9, "C"},      {6, -1, "C"},
      {14, 4, "SiSP3"},   {106, 4, "RSP3"}, {120, 1, "R"},    {114, 3, "**SP2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The text is the element symbol followed by the geometry suffix, so 16/7 gives SS-4 and 16/8
    // gives SSP-5.
    EXPECT_EQ(atomTypeText(c.element, c.geometry), c.text);
  }
}

// Bond types 1 to 4 map to -, =, # and . ; any other type, including 0, 5 and -1, gives a single
// blank.
TEST(StdGeomKeys, BondSymbol) {
  const struct {
    int type;
    const char* symbol;
  } cases[] = {{1, "-"}, {2, "="}, {3, "#"}, {4, "."}, {0, " "}, {5, " "}, {-1, " "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(bondSymbol(c.type), c.symbol);
  }
}

// Case fields: bond type, bond class, geometry codes of the two ends, and the type the class turns
// it into.
TEST(StdGeomKeys, ClassReplacesSingleAndDoubleBondTypes) {
  struct Case {
    int type, bond_class, ga, gb, expected;
  };
  // From the rows: class 15 makes a single or double bond type 4, class 20 makes it 2 and class 10
  // makes it 1 (a type 0 bond too); classes 0 and 12 keep the type, types 3 and 4 always keep
  // theirs, and a geometry code 2 at either end keeps the type whatever the class.
  const Case cases[] = {
      {1, 15, 3, 3, 4},
      {2, 15, 3, 3, 4},
      {1, 20, 3, 3, 2},
      {2, 10, 3, 3, 1},
      {1, 0, 3, 3, 1},
      {2, 0, 3, 4, 2},
      {0, 10, 4, 4, 1},
      {1, 12, 3, 3, 1},
      {3, 10, 3, 3, 3},  // triple bonds keep
                         // their type
      {4, 10, 3, 3, 4},
      {1, 15, 2, 3, 1},  // a linear atom keeps the type
      {2, 10, 3, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.bond_class << " " << c.ga << c.gb);
    EXPECT_EQ(classBondType(c.type, c.bond_class, c.ga, c.gb), c.expected);
  }
}

// Key rule: the end with the smaller atomic number comes first; with equal elements the larger
// geometry type comes first; the bond symbol joins them, so 34/4 with 29/6 gives CuD2SP3-SeSP3.
TEST(StdGeomKeys, BondLengthKeyOrder) {
  struct Case {
    int ea, ga, eb, gb, type;
    const char* key;
  };
  const Case cases[] = {
      {6, 3, 6, 4, 1, "CSP3-CSP2"},  // equal elements: larger geometry type first
      {6, 4, 6, 3, 1, "CSP3-CSP2"}, {17, 1, 6, 4, 1, "CSP3-Cl"},  // smaller atomic number first
      {6, 4, 1, 1, 1, "H-CSP3"},    {34, 4, 29, 6, 1, "CuD2SP3-SeSP3"},
      {8, 3, 6, 3, 2, "CSP2=OSP2"}, {7, 2, 6, 2, 3, "CSP#NSP"},
      {6, 3, 6, 3, 4, "CSP2.CSP2"}, {6, 3, 6, 3, 0, "CSP2 CSP2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(bondLengthKey(c.ea, c.ga, c.eb, c.gb, c.type), c.key);
  }
}

// Each AngleEnd holds the end's element, geometry code and its bond type to the centre; that
// bond's symbol stands between the end and the centre, as in CSP3-SSP3=OSP2.
TEST(StdGeomKeys, BondAngleTripleKeyOrder) {
  struct Case {
    AngleEnd a;
    int centre_element, centre_geometry;
    AngleEnd c;
    const char* key;
  };
  const Case cases[] = {
      // Smaller atomic number first.
      {{8, 3, 2}, 16, 4, {6, 4, 1}, "CSP3-SSP3=OSP2"},
      // Equal elements: the smaller geometry type first (the reverse of the
      // bond-length rule).
      {{6, 4, 1}, 8, 4, {6, 3, 1}, "CSP2-OSP3-CSP3"},
      {{6, 3, 1}, 8, 4, {6, 4, 1}, "CSP2-OSP3-CSP3"},
      // Equal elements and geometry types: the smaller bond type first.
      {{6, 3, 2}, 6, 3, {6, 3, 1}, "CSP2-CSP2=CSP2"},
      {{6, 3, 1}, 6, 3, {6, 3, 2}, "CSP2-CSP2=CSP2"},
      {{1, 1, 1}, 7, 4, {1, 1, 1}, "H-NSP3-H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(bondAngleTripleKey(c.a, c.centre_element, c.centre_geometry, c.c), c.key);
  }
}

// ---------------------------------------------------------------------------
// Bond lengths.

struct LengthCase {
  // The class goes in through a pointer and class_after is its value after bondlen; messages is
  // the exact captured text, empty where nothing is reported.
  const char* name;
  int ea, ga, eb, gb;
  int bond_type;
  int bond_class;
  double hmo_order;
  double expected;
  int class_after;
  const char* messages;
};

// The Hückel relation: single - (single - double) / ((1 - p) * slope / p + 1). For p = 0.6 and
// slope 0.98 the divisor is 1.6533 and 1.53 - 0.22 / 1.6533 = 1.39694; p = 1 gives the double-bond
// length. Float arguments keep the rounding of the table values.
double hmoLength(float single, float dbl, float slope, double p) {
  return single - (static_cast<double>(single) - dbl) / (((1.0 - p) * slope) / p + 1.0);
}

// Parameterised on LengthCase and derived from StdGeom, so each case gets fresh tables and
// switches.
class BondLength : public StdGeom, public ::testing::WithParamInterface<LengthCase> {};

// A two-atom CT is built for each case; bond types outside 1 to 3 are built as single bonds, while
// bondlen still receives the case's own type.
TEST_P(BondLength, FollowsTheLookupSteps) {
  const LengthCase& c = GetParam();
  CTBuilder builder;
  const int a = builder.atom(c.ea);
  const int b = builder.atom(c.eb);
  builder.bond(a, b, c.bond_type >= 1 && c.bond_type <= 3 ? c.bond_type : 1);
  builder.install();
  // Geometry codes are indexed by atom number; slot 0 is unused.
  const std::vector<int> geometry = {0, c.ga, c.gb};

  MessageCapture capture;
  int bond_class = c.bond_class;
  // bondlen may rewrite the class through the pointer, which is why a copy is passed and then
  // compared with class_after.
  const double length = bondlen(a, b, c.bond_type, &bond_class, c.hmo_order, geometry.data());
  EXPECT_NEAR(length, c.expected, 1e-6);
  EXPECT_EQ(bond_class, c.class_after);
  EXPECT_EQ(capture.text(), c.messages);
}

// Carbon single and double lengths for the Hückel cases; their difference is the 0.22 in
// CCMiddleOrder.
const float kCCSingle = 1.53f, kCCDouble = 1.31f;

INSTANTIATE_TEST_SUITE_P(
    Steps, BondLength,
    ::testing::Values(
        // Hückel relation: the slope and the new class follow the order's range.
        LengthCase{"CCMiddleOrder", 6, 3, 6, 3, 1, 10, 0.6, 1.53 - 0.22 / ((0.4 * 0.98 / 0.6) + 1),
                   15, ""},
        LengthCase{"CCLowOrder", 6, 3, 6, 3, 2, 15, 0.4,
                   hmoLength(kCCSingle, kCCDouble, 2.21f, 0.4), 10, ""},
        LengthCase{"CCAtLowerBound", 6, 3, 6, 3, 1, 0, static_cast<double>(0.502f),
                   hmoLength(kCCSingle, kCCDouble, 0.98f, 0.502f), 15, ""},
        LengthCase{"CCAtUpperBound", 6, 3, 6, 3, 1, 0, static_cast<double>(0.697f),
                   hmoLength(kCCSingle, kCCDouble, 0.79f, 0.697f), 20, ""},
        LengthCase{"CCHighOrder", 6, 3, 6, 4, 2, 15, 0.9, 1.327752808988764, 20, ""},
        LengthCase{"COMiddleOrder", 8, 3, 6, 3, 2, 20, 0.6, 1.2196666666666667, 15, ""},
        LengthCase{"NCOrderedByElement", 7, 3, 6, 3, 1, 10, 0.6, 1.3307425742574257, 15, ""},
        // Two sp carbons never take the relation.
        LengthCase{"CSPTripleBond", 6, 2, 6, 2, 3, 20, 0.9, 1.174f, 20, ""},
        LengthCase{"CSPSingleKeepsType", 6, 2, 6, 2, 1, 20, 0.3, 1.377f, 20, ""},
        // No relation for C-S: the table with the class as bond type.
        LengthCase{"CSDelocalised", 6, 3, 16, 3, 1, 15, 0.5, 1.712f, 15, ""},
        // Table: class substitution without a Hückel order.
        LengthCase{"ClassDoubleOnSingleBond", 6, 3, 6, 3, 1, 20, 0.0, 1.316f, 20, ""},
        LengthCase{"ClassSingleOnDoubleBond", 6, 3, 6, 3, 2, 10, 0.0, 1.473f, 10, ""},
        LengthCase{"CarbonChlorine", 17, 1, 6, 4, 1, 0, 0.0, 1.803f, 0, ""},
        LengthCase{"HydroxylHydrogen", 1, 1, 8, 4, 1, 0, 0.0, 0.967f, 0, ""},
        LengthCase{"CopperSelenium", 29, 6, 34, 4, 1, 0, 0.0, 2.455f, 0, ""},
        LengthCase{"Nitrile", 7, 2, 6, 2, 3, 0, 0.0, 1.136f, 0, ""},
        // Bond-valence formula: C-Ge worked by hand (c 2.0/1.51, r 0.78/1.21):
        // r_ab = 1.99 - 0.9438 (1.41421 - 1.22882)^2 / 3.3871 = 1.98042.
        LengthCase{"FormulaSingle", 6, 4, 32, 4, 1, 0, 0.0, 1.9804227997113952, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP3-GeSP3\n"},
        LengthCase{"FormulaClassDouble", 6, 3, 32, 3, 1, 20, 0.0, 1.7239583429042153, 20,
                   "WARNING bondlen(): No standard length 1-2: CSP2=GeSP2\n"},
        LengthCase{"FormulaClassDelocalised", 6, 3, 32, 3, 2, 15, 0.0, 1.8304007097113744, 15,
                   "WARNING bondlen(): No standard length 1-2: CSP2.GeSP2\n"},
        LengthCase{"FormulaTriple", 32, 2, 6, 2, 3, 0, 0.0, 1.5739362529041947, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP#GeSP\n"},
        // Nickel lengths are stretched by 1.2: 1.2 x 1.81800 for Ni-C.
        LengthCase{"FormulaNickel", 28, 4, 6, 4, 1, 0, 0.0, 2.181597327390895, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP3-NiSP3\n"},
        // Pseudo atoms with carbon's constants use the formula.
        LengthCase{"FormulaPseudoAtom", 6, 4, 106, 1, 1, 0, 0.0, 1.56, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP3-R\n"},
        LengthCase{"FormulaDummyAtom", 6, 4, 0, 1, 1, 0, 0.0, 1.56, 0,
                   "WARNING bondlen(): No standard length 1-2: Du-CSP3\n"},
        // A delocalised bond type counts as order 1.5, a missing type as single.
        LengthCase{"FormulaDelocalisedType", 6, 3, 32, 3, 4, 0, 0.0, 1.8304007097113744, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP2.GeSP2\n"},
        LengthCase{"FormulaZeroType", 6, 4, 32, 4, 0, 0, 0.0, 1.9804227997113952, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP3 GeSP3\n"},
        // Default.
        LengthCase{"XenonCarbon", 54, 4, 6, 4, 1, 0, 0.0, 2.0, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP3-XeSP3\n"
                   "ERROR bondlen(): No bond length 1-2, set 2.0 A\n"},
        LengthCase{"PseudoAtomWithoutConstants", 6, 4, 120, 1, 1, 0, 0.0, 2.0, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP3-R\n"},
        LengthCase{"CodeBeyondTheTable", 6, 4, 131, 1, 1, 0, 0.0, 2.0, 0,
                   "WARNING bondlen(): No standard length 1-2: CSP3-?\n"}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// Each switch gates only its own line: warnings 0 drops the WARNING line, errors 0 drops the ERROR
// line, and the returned 2.0 never changes.
TEST_F(StdGeom, MessageSwitchesGateTheReports) {
  CTBuilder builder;
  builder.atom(54);
  builder.atom(6);
  builder.bond(1, 2);
  builder.install();
  // Both atoms get code 4, hence the CSP3-XeSP3 key in the expected warning.
  const int geometry[] = {0, 4, 4};
  const std::string warning = "WARNING bondlen(): No standard length 1-2: CSP3-XeSP3\n";
  const std::string error = "ERROR bondlen(): No bond length 1-2, set 2.0 A\n";
  struct Case {
    int warnings, errors;
    std::string messages;
  };
  const Case cases[] = {{1, 1, warning + error}, {0, 1, error}, {1, 0, warning}, {0, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.warnings << c.errors);
    bondLengthWarnings = c.warnings;
    bondLengthErrors = c.errors;
    MessageCapture capture;
    int bond_class = 0;
    EXPECT_EQ(bondlen(1, 2, 1, &bond_class, 0.0, geometry), 2.0);
    EXPECT_EQ(capture.text(), c.messages);
  }
  // resetPrepState puts both switches back to 1 after the loop changed them.
  resetPrepState();
  EXPECT_EQ(bondLengthWarnings, 1);
  EXPECT_EQ(bondLengthErrors, 1);
}

// Atoms 1 to 3 form the carbon chain and xenon is atom 4; the messages give the atom numbers in
// call order (4-3) while the key keeps its canonical order, CSP3-XeSP3.
TEST_F(StdGeom, MessagesNameTheAtomsAsGiven) {
  CTBuilder builder;
  builder.chain(6, 3);
  const int xe = builder.atom(54);
  builder.bond(3, xe);
  builder.install();
  const int geometry[] = {0, 4, 4, 4, 4};
  MessageCapture capture;
  int bond_class = 0;
  EXPECT_EQ(bondlen(xe, 3, 1, &bond_class, 0.0, geometry), 2.0);
  EXPECT_EQ(capture.text(),
            "WARNING bondlen(): No standard length 4-3: CSP3-XeSP3\n"
            "ERROR bondlen(): No bond length 4-3, set 2.0 A\n");
}

// Beyond symmetry and the 0.37 ln n term, nickel lengths come out 1.2 times longer, and elements
// without constants or codes outside the table (-1, 130) give 0.0.
TEST_F(StdGeom, BondValenceFormula) {
  // Symmetric in its atoms; ln n shortens multiple bonds.
  EXPECT_DOUBLE_EQ(bondValenceLength(6, 32, 1.0), bondValenceLength(32, 6, 1.0));
  EXPECT_NEAR(bondValenceLength(6, 6, 1.0), 1.56, 1e-6);
  EXPECT_NEAR(bondValenceLength(6, 6, 2.0), 1.56 - 0.37 * std::log(2.0), 1e-6);
  // Ni-N by hand: 1.04 + 0.72 - 0.7488 (1.32288 - 1.61555)^2 / 3.6992 = 1.74266,
  // times 1.2.
  EXPECT_NEAR(bondValenceLength(28, 7, 1.0), 2.091193121921113, 1e-6);
  // Elements without constants, and codes outside the table.
  EXPECT_EQ(bondValenceLength(54, 6, 1.0), 0.0);
  EXPECT_EQ(bondValenceLength(2, 2, 1.0), 0.0);
  EXPECT_EQ(bondValenceLength(-1, 6, 1.0), 0.0);
  EXPECT_EQ(bondValenceLength(6, 130, 1.0), 0.0);
}

// The listing key runs the class through the same substitution as the lookup: class 15 prints a
// delocalised dot, class 10 a single dash even on a double bond, and class 0 keeps the double
// bond's =.
TEST_F(StdGeom, ListingKeyUsesTheClass) {
  CTBuilder builder;
  builder.chain(6, 2);
  builder.install();
  const int geometry[] = {0, 3, 3};
  EXPECT_EQ(bondLengthKeyOf(1, 2, 1, 15, geometry), "CSP2.CSP2");
  EXPECT_EQ(bondLengthKeyOf(1, 2, 2, 10, geometry), "CSP2-CSP2");
  EXPECT_EQ(bondLengthKeyOf(1, 2, 2, 0, geometry), "CSP2=CSP2");
}

// ---------------------------------------------------------------------------
// Bond angles.

struct AngleResult {
  // Angle in radians and the fixed flag written by bondAngle.
  double angle;
  int fixed;
};

AngleResult angleOf(int a, int b, int c, const std::vector<int>& geometry) {
  // fixed starts at -1, so any other value shows that bondAngle wrote the flag.
  AngleResult result{0.0, -1};
  result.angle = bondAngle(a, b, c, geometry.data(), &result.fixed);
  return result;
}

// A hydrogen as the centre gives pi with fixed 0; the boron ends here have code 4 and the hydrogen
// code 1.
TEST_F(StdGeom, HydrogenCentreIsLinear) {
  // Bridging hydrogen between two borons.
  CTBuilder builder;
  const int b1 = builder.atom(5);
  const int h = builder.atom(1);
  const int b2 = builder.atom(5);
  builder.bond(b1, h).bond(h, b2);
  builder.install();
  const AngleResult r = angleOf(b1, h, b2, {0, 4, 1, 4});
  EXPECT_DOUBLE_EQ(r.angle, std::numbers::pi);
  EXPECT_EQ(r.fixed, 0);
}

// From the rows: 3-, 4- and 5-rings fix the angle at 60, 90 or 108 degrees whatever the centre's
// code, except code 5; a 6-ring centre with code 4 takes the unfixed table value; a code 2 centre
// in a 6- to 10-ring gets a fixed 179, and in an 11-ring the table's 180.
TEST_F(StdGeom, SmallRingsFixTheAngle) {
  struct Case {
    const char* name;
    int ring_size;
    int centre_geometry;
    double degrees;
    int fixed;
  };
  const Case cases[] = {
      {"cyclopropane", 3, 4, 60.0, 1},
      {"cyclobutane", 4, 4, 90.0, 1},
      {"cyclobutyne-like sp atom", 4, 2, 90.0, 1},
      {"cyclopentane", 5, 4, 108.0, 1},
      {"cyclopentene", 5, 3, 108.0, 1},
      {"cyclohexane", 6, 4, 109.47, 0},
      {"cyclohexyne", 6, 2, 179.0, 1},
      {"cycloheptyne", 7, 2, 179.0, 1},
      {"cyclodecyne", 10, 2, 179.0, 1},
      {"cycloundecyne", 11, 2, 180.0, 0},  // too large: the table's CSP
      {"trigonal bipyramid in a 5-ring", 5, 5, 120.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder builder;
    // chain returns the first atom number; the added bond closes the ring, and perceiveRings fills
    // the ring list that the ring cases read.
    const int first = builder.chain(6, c.ring_size);
    builder.bond(first + c.ring_size - 1, first);
    builder.install();
    perceiveRings(0);
    ASSERT_EQ(nRings, 1);
    // Every ring atom has code 4 except centre atom 2, which gets the case's code.
    std::vector<int> geometry(static_cast<std::size_t>(c.ring_size) + 1, 4);
    geometry[2] = c.centre_geometry;
    const AngleResult r = angleOf(1, 2, 3, geometry);
    // The 109.47 comes from a float table entry, so the expectation goes through float as well;
    // the other angles are exact.
    const double expected = c.degrees == 109.47 ? static_cast<double>(109.47f) : c.degrees;
    EXPECT_NEAR(r.angle, expected * kDeg, 1e-9);
    EXPECT_EQ(r.fixed, c.fixed);
    // The ends are interchangeable.
    EXPECT_NEAR(angleOf(3, 2, 1, geometry).angle, r.angle, 1e-12);
  }
}

// A ring centre alone is not enough: with the methyl as one end the tetrahedral table value
// applies unfixed, and only with both ends in the ring does the fixed 108 apply.
TEST_F(StdGeom, ExocyclicAngleIsNotARingAngle) {
  // Methylcyclopentane: the angle methyl-C1-C2 is not in the ring.
  CTBuilder builder;
  builder.chain(6, 5);
  builder.bond(5, 1);
  const int methyl = builder.atom(6);
  builder.bond(1, methyl);
  builder.install();
  perceiveRings(0);
  const std::vector<int> geometry = {0, 4, 4, 4, 4, 4, 4};
  AngleResult r = angleOf(methyl, 1, 2, geometry);
  EXPECT_NEAR(r.angle, static_cast<double>(109.47f) * kDeg, 1e-9);
  EXPECT_EQ(r.fixed, 0);
  r = angleOf(5, 1, 2, geometry);
  EXPECT_NEAR(r.angle, 108.0 * kDeg, 1e-9);
  EXPECT_EQ(r.fixed, 1);
}

// Both bonds are built with the given orders, so an order 2 bond shows as = in the keys; the
// triple key, centre with both ends, is tried before the centre's own key.
TEST_F(StdGeom, TabulatedAngles) {
  struct Case {
    const char* name;
    int ea, ga, eb, gb, ec, gc;
    int order_ab, order_bc;
    float degrees;
  };
  const Case cases[] = {
      // The triple key wins over the centre's own entry (OSP3 114).
      {"dialkyl ether", 6, 4, 8, 4, 6, 4, 1, 1, 114.0f},
      {"alkyl vinyl ether", 6, 3, 8, 4, 6, 4, 1, 1, 117.0f},
      {"vinyl alkyl ether", 6, 4, 8, 4, 6, 3, 1, 1, 117.0f},
      {"divinyl ether", 6, 3, 8, 4, 6, 3, 1, 1, 118.0f},
      {"phosphate ester", 15, 4, 8, 4, 6, 4, 1, 1, 123.0f},
      {"sulfoxide", 6, 4, 16, 4, 8, 3, 1, 2, 109.47f},
      {"sulfone O=S=O", 8, 3, 16, 4, 8, 3, 2, 2, 120.0f},
      // Single keys.
      {"thioether", 6, 4, 16, 4, 6, 4, 1, 1, 104.0f},
      {"amine", 6, 4, 7, 4, 1, 1, 1, 1, 111.0f},
      {"alkene", 6, 3, 6, 3, 6, 4, 2, 1, 120.0f},
      {"silane", 6, 4, 14, 4, 6, 4, 1, 1, 110.0f},
      {"selenide", 6, 4, 34, 4, 6, 4, 1, 1, 95.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder builder;
    const int a = builder.atom(c.ea);
    const int b = builder.atom(c.eb);
    const int cc = builder.atom(c.ec);
    builder.bond(a, b, c.order_ab).bond(b, cc, c.order_bc);
    builder.install();
    perceiveRings(0);
    const std::vector<int> geometry = {0, c.ga, c.gb, c.gc};
    // Each angle is asked in both end orders, and the answer must be the same.
    for (const auto& [end1, end2] : {std::pair{a, cc}, std::pair{cc, a}}) {
      const AngleResult r = angleOf(end1, b, end2, geometry);
      EXPECT_NEAR(r.angle, static_cast<double>(c.degrees) * kDeg, 1e-9);
      EXPECT_EQ(r.fixed, 0);
    }
  }
}

// The triple key sorts the sp2 carbon first (smaller geometry code); the single key is the
// centre's type text alone.
TEST_F(StdGeom, AngleKeysForTheListing) {
  CTBuilder builder;
  builder.atom(6);
  builder.atom(8);
  builder.atom(6);
  builder.bond(1, 2).bond(2, 3);
  builder.install();
  const int geometry[] = {0, 4, 4, 3};
  std::string triple, single;
  bondAngleKeys(1, 2, 3, geometry, &triple, &single);
  EXPECT_EQ(triple, "CSP2-OSP3-CSP3");
  EXPECT_EQ(single, "OSP3");
}

// With no table entry the angle follows the centre's code: 2 gives 180, 4 the tetrahedral
// acos(-1/3), and 3 as well as 0, 1, 7, 8 and 9 give 120, all unfixed.
TEST_F(StdGeom, IdealPolyhedraWithoutTableEntries) {
  struct Case {
    const char* name;
    int centre_element;
    int centre_geometry;
    double degrees;
  };
  const Case cases[] = {
      {"linear beryllium", 4, 2, 180.0},
      {"tetrahedral germanium", 32, 4, std::acos(-1.0 / 3.0) / kDeg},
      {"trigonal boron", 5, 3, 120.0},
      {"unknown geometry", 32, 0, 120.0},
      {"terminal code", 32, 1, 120.0},
      {"square planar code", 46, 7, 120.0},
      {"code 8", 46, 8, 120.0},
      {"code 9", 46, 9, 120.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder builder;
    builder.atom(6);
    builder.atom(c.centre_element);
    builder.atom(6);
    builder.bond(1, 2).bond(2, 3);
    builder.install();
    const AngleResult r = angleOf(1, 2, 3, {0, 4, c.centre_geometry, 4});
    EXPECT_NEAR(r.angle, c.degrees * kDeg, 1e-12);
    EXPECT_EQ(r.fixed, 0);
  }
  // acos(-1/3) in degrees is 109.4712, against the table's 109.47 seen above.
  EXPECT_NEAR(std::acos(-1.0 / 3.0) / kDeg, 109.4712, 1e-4);
}

// Code 5 takes the first two stereo references as the axial pair: axial-axial gives 180,
// axial-equatorial 90 and equatorial-equatorial 120, in either end order.
TEST_F(StdGeom, TrigonalBipyramidUsesAxialReferences) {
  // Iron with five carbons; atoms 2 and 3 axial.
  CTBuilder builder;
  const int fe = builder.atom(26);
  for (int i = 0; i < 5; ++i) builder.bond(fe, builder.atom(6));
  _CT* ct = builder.install();
  const int refs[6] = {2, 3, 4, 5, 6, 0};
  for (int k = 0; k < 6; ++k) atomOf(ct, fe).stereoRefs[k] = refs[k];
  const std::vector<int> geometry = {0, 5, 1, 1, 1, 1, 1};
  struct Case {
    int a, c;
    double degrees;
  };
  const Case cases[] = {{2, 3, 180.0}, {3, 2, 180.0}, {2, 4, 90.0},
                        {5, 3, 90.0},  {4, 5, 120.0}, {6, 4, 120.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "-1-" << c.c);
    const AngleResult r = angleOf(c.a, fe, c.c, geometry);
    EXPECT_NEAR(r.angle, c.degrees * kDeg, 1e-12);
    EXPECT_EQ(r.fixed, 0);
  }
}

// Code 6 reads the six stereo references as three pairs, each pair an axis: the two atoms of one
// axis give 180 and atoms of different axes give 90.
TEST_F(StdGeom, OctahedronUsesReferenceAxes) {
  CTBuilder builder;
  const int ru = builder.atom(44);
  for (int i = 0; i < 6; ++i) builder.bond(ru, builder.atom(17));
  _CT* ct = builder.install();
  // Axes (2,5), (3,7), (4,6).
  const int refs[6] = {2, 5, 3, 7, 4, 6};
  for (int k = 0; k < 6; ++k) atomOf(ct, ru).stereoRefs[k] = refs[k];
  const std::vector<int> geometry = {0, 6, 1, 1, 1, 1, 1, 1};
  struct Case {
    int a, c;
    double degrees;
  };
  const Case cases[] = {{2, 5, 180.0}, {5, 2, 180.0}, {7, 3, 180.0}, {4, 6, 180.0},
                        {2, 3, 90.0},  {5, 7, 90.0},  {6, 2, 90.0},  {3, 4, 90.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "-1-" << c.c);
    const AngleResult r = angleOf(c.a, ru, c.c, geometry);
    EXPECT_NEAR(r.angle, c.degrees * kDeg, 1e-12);
    EXPECT_EQ(r.fixed, 0);
  }
}

// The three-membered ring gives a fixed 60 degrees even though the ruthenium centre has code 6, so
// the ring case applies before the octahedral rule.
TEST_F(StdGeom, RingCasesPrecedeHighCoordination) {
  // A three-membered ring at an octahedral centre still gives 60 degrees.
  CTBuilder builder;
  const int ru = builder.atom(44);
  const int c1 = builder.atom(6);
  const int c2 = builder.atom(6);
  builder.bond(ru, c1).bond(c1, c2).bond(c2, ru);
  builder.install();
  const AngleResult r = angleOf(c1, ru, c2, {0, 6, 4, 4});
  EXPECT_NEAR(r.angle, 60.0 * kDeg, 1e-12);
  EXPECT_EQ(r.fixed, 1);
}

}  // namespace
