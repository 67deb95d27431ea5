// Standard value tables: the loader's banner and run-time arrays, the keyed
// and HMO bond-length lookups, per-element constants, contact radii and
// standard valences.
#include "dravin/data/stdvalues.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;

// Fixture for the tests that read the shared tables: each test starts with freshly loaded standard
// values and ends by clearing the data state, so no test sees arrays left by another.
class StandardValues : public ::testing::Test {
 protected:
  // The loader sends its banner through the message channel; capturing it here keeps that text out
  // of the test output.
  void SetUp() override {
    MessageCapture quiet;
    loadStandardValues();
  }
  // resetDataState nulls the table rows, zeroes their counts and clears the per-element constants,
  // as ResetEmptiesTheTables checks.
  void TearDown() override { resetDataState(); }
};

// SetUp has already loaded once, so this second load shows that reloading sends the banner and no
// error lines.
TEST_F(StandardValues, LoaderSendsOnlyTheBanner) {
  MessageCapture capture;
  loadStandardValues();
  EXPECT_EQ(capture.text(), "Standard values, version 3.3 February, 2005 \n");
}

// Each run-time KeyedTable is compared row by row with the compile-time source it was copied from.
// The row counts are pinned, so adding or removing a source row fails this test until the count
// here changes.
TEST_F(StandardValues, RunTimeArraysHoldEverySourceRow) {
  struct Case {
    const char* name;
    const KeyedTable* table;
    const KeyedSource* source;
    int rows;
  };
  const Case cases[] = {
      {"bond lengths", &bondLengthTable, kBondLengthSource, 122},
      {"bond angles", &bondAngleTable, kBondAngleSource, 21},
      {"HMO atoms", &hmoAtomTable, kHmoAtomSource, 22},
      {"HMO bonds", &hmoBondTable, kHmoBondSource, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT rather than EXPECT: the loop below indexes both arrays up to c.rows, so a wrong count
    // must stop the case before any out-of-range read.
    ASSERT_EQ(c.table->count, c.rows);
    ASSERT_NE(c.table->rows, nullptr);
    for (int i = 0; i < c.rows; ++i) {
      // A short initialiser list would leave trailing rows without a key.
      ASSERT_NE(c.source[i].key, nullptr) << "row " << i;
      EXPECT_STREQ(c.table->rows[i].key, c.source[i].key);
      EXPECT_EQ(c.table->rows[i].value, c.source[i].value);
      // Keys are unique, so every row is reachable by the first-hit lookup.
      EXPECT_EQ(lookupKeyed(c.source[i].key, *c.table), static_cast<double>(c.source[i].value))
          << c.source[i].key;
    }
  }
  // The HMO bond-length table has three rows: the C-C, C-O and C-N keys read back in
  // HmoBondLengthRelations.
  EXPECT_EQ(hmoBondLengthTable.count, 3);
}

// Spot checks of printed values against the loaded tables. Each expected float is widened to
// double, so a match means the lookup returned the stored float without any rounding on the way.
TEST_F(StandardValues, PrintedValuesComeBack) {
  struct Case {
    const KeyedTable* table;
    const char* key;
    float value;
  };
  const Case cases[] = {
      // Bond lengths: first and last rows, every bond symbol, suffix-free
      // halogens, two-letter elements with the longest suffixes.
      {&bondLengthTable, "H-BSP3", 1.21f},
      {&bondLengthTable, "SSP3-RhD2SP3", 2.451f},
      {&bondLengthTable, "H-NSP3", 1.009f},
      {&bondLengthTable, "CSP3-CSP3", 1.53f},
      {&bondLengthTable, "CSP3-Cl", 1.803f},
      {&bondLengthTable, "CSP2-F", 1.351f},
      {&bondLengthTable, "CSP2.CSP2", 1.384f},
      {&bondLengthTable, "CSP2=OSP2", 1.206f},
      {&bondLengthTable, "CSP#CSP", 1.174f},
      {&bondLengthTable, "CSP#NSP", 1.136f},
      {&bondLengthTable, "NSP2.OSP2", 1.218f},
      {&bondLengthTable, "OSP2=SSP3", 1.421f},
      {&bondLengthTable, "H-SiSP3", 1.485f},
      {&bondLengthTable, "CSP3-SeSP3", 1.96f},
      {&bondLengthTable, "CuD2SP3-SeSP3", 2.455f},
      {&bondLengthTable, "NSP3-NiD2SP3", 2.12f},
      {&bondLengthTable, "Cl-RuD2SP3", 2.422f},
      {&bondLengthTable, "RhD2SP3-RhD2SP3", 2.406f},
      // Bond angles: single keys and triple keys.
      {&bondAngleTable, "BSP3", 104.5f},
      {&bondAngleTable, "CSP3", 109.47f},
      {&bondAngleTable, "OSP3", 114.0f},
      {&bondAngleTable, "SeSP3", 95.0f},
      {&bondAngleTable, "CSP3-SSP3=OSP2", 109.47f},
      {&bondAngleTable, "OSP2=SSP3=OSP2", 120.0f},
      {&bondAngleTable, "CSP2-OSP3-CSP3", 117.0f},
      {&bondAngleTable, "PSP3-OSP3-PSP3", 134.0f},
      // HMO atoms, with charge marks and the nitro keys.
      {&hmoAtomTable, "B0", -0.45f},
      {&hmoAtomTable, "N*+", 2.0f},
      {&hmoAtomTable, "N(NITRO)", 2.0f},
      {&hmoAtomTable, "O**-", 2.0f},
      {&hmoAtomTable, "O**+", 2.5f},
      {&hmoAtomTable, "O(NITRO)", 1.0f},
      {&hmoAtomTable, "P*", 0.19f},
      {&hmoAtomTable, "Si*", 0.0f},
      // HMO bonds, including the switched-off ones.
      {&hmoBondTable, "B0-C*", 0.73f},
      {&hmoBondTable, "C*-N(NITRO)", 0.0f},
      {&hmoBondTable, "N(NITRO)-O(NITRO)", 0.7f},
      {&hmoBondTable, "N**-N**", 0.0f},
      {&hmoBondTable, "O*-O*", 1.26f},
      {&hmoBondTable, "Si*-Cl**", 0.34f},
      {&hmoBondTable, "S**-Cl**", 0.59f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(lookupKeyed(c.key, *c.table), static_cast<double>(c.value));
  }
}

// Every miss returns the sentinel, whatever the reason: wrong case, prefix, trailing text,
// reversed order or an unknown suffix.
TEST_F(StandardValues, MissingKeysGiveTheSentinel) {
  struct Case {
    const KeyedTable* table;
    const char* key;
  };
  const Case cases[] = {
      {&bondLengthTable, "CSP3-CSP4"},
      {&bondLengthTable, "csp3-csp3"},      // comparison is case-sensitive
      {&bondLengthTable, "CSP3"},           // a prefix of a key is not a key
      {&bondLengthTable, "CSP3-CSP3 "},     // nor is a key with trailing text
      {&bondLengthTable, "Cl-CSP3"},        // keys are not symmetric
      {&bondLengthTable, "CSP3-S-4"},       // no row uses the S-4 suffix
      {&bondAngleTable, "CSP3-OSP3-CSP2"},  // triple keys list the lower end first
      {&hmoAtomTable, "N+"},
      {&hmoBondTable, "C*-B0"},
      {&bondLengthTable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(lookupKeyed(c.key, *c.table), 999999.99999);
  }
  // Ties the named constant to the literal used above, so callers may compare against either.
  EXPECT_EQ(kNoStandardValue, 999999.99999);
}

TEST_F(StandardValues, FirstEqualRowWins) {
  // "A" appears at rows 0 and 2 with values 1.0 and 3.0. The lookup returns 1.0, so the scan stops
  // at the first equal row. "AB" returns 4.0, so matching compares whole strings and not prefixes.
  const KeyedSource source[] = {{"A", 1.0f}, {"B", 2.0f}, {"A", 3.0f}, {"AB", 4.0f}};
  KeyedTable table{nullptr, 0};
  copyKeyedTable(source, 4, &table);
  EXPECT_EQ(lookupKeyed("A", table), 1.0);
  EXPECT_EQ(lookupKeyed("AB", table), 4.0);
  // The three-argument overload scans only the given number of rows: with 0 nothing matches, and
  // with 1 only "A" is visible, so "B" misses.
  EXPECT_EQ(lookupKeyed("A", table.rows, 0), kNoStandardValue);  // row count bounds the scan
  EXPECT_EQ(lookupKeyed("B", table.rows, 1), kNoStandardValue);
  // The table owns the array that copyKeyedTable allocated, and the test releases it with
  // std::free.
  std::free(table.rows);
}

// Keys of up to 19 characters are stored whole. A longer key is reported once and cut to its first
// 19 characters. For example, the 24-character "CSP3-CSP3-CSP3-CSP3-CSP3" is stored as
// "CSP3-CSP3-CSP3-CSP3" (three "CSP3-" plus "CSP3").
TEST_F(StandardValues, LongKeysAreReportedAndTruncated) {
  struct Case {
    const char* key;
    const char* stored;
    const char* message;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS", ""},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRS",
       "ERROR cpstdval(): Ident too long: ABCDEFGHIJKLMNOPQRST (max. 19)\n"},
      {"CSP3-CSP3-CSP3-CSP3-CSP3", "CSP3-CSP3-CSP3-CSP3",
       "ERROR cpstdval(): Ident too long: CSP3-CSP3-CSP3-CSP3-CSP3 (max. 19)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const KeyedSource source[] = {{c.key, 7.5f}};
    KeyedTable table{nullptr, 0};
    MessageCapture capture;
    copyKeyedTable(source, 1, &table);
    EXPECT_EQ(capture.text(), c.message);
    ASSERT_EQ(table.count, 1);
    EXPECT_STREQ(table.rows[0].key, c.stored);
    // Only the truncated key finds the row; lookups still compare the full caller string.
    EXPECT_EQ(lookupKeyed(c.stored, table), 7.5);
    std::free(table.rows);
  }
}

// A second copy into the same table replaces both the rows and the count. "X" from the first copy
// is gone and only "Z" remains.
TEST_F(StandardValues, CopyReplacesThePreviousArray) {
  const KeyedSource first[] = {{"X", 1.0f}, {"Y", 2.0f}};
  const KeyedSource second[] = {{"Z", 3.0f}};
  KeyedTable table{nullptr, 0};
  copyKeyedTable(first, 2, &table);
  copyKeyedTable(second, 1, &table);  // the sanitiser build catches a leak here
  EXPECT_EQ(table.count, 1);
  EXPECT_EQ(lookupKeyed("X", table), kNoStandardValue);
  EXPECT_EQ(lookupKeyed("Z", table), 3.0);
  std::free(table.rows);
}

// A hit fills the whole record, key and seven floats, and returns 1. Keys are directional, so
// "N-C" and "O-C" miss although "C-N" and "C-O" hit. A miss returns 0 and leaves the record as it
// was, which the -1 sentinel in lower shows.
TEST_F(StandardValues, HmoBondLengthRelations) {
  struct Case {
    const char* key;
    float values[7];
  };
  const Case cases[] = {
      {"C-C", {0.502f, 0.697f, 2.21f, 0.98f, 0.79f, 1.53f, 1.31f}},
      {"C-O", {0.49f, 0.797f, 2.64f, 0.12f, 0.03f, 1.378f, 1.207f}},
      {"C-N", {0.477f, 0.903f, 0.58f, 0.52f, 0.07f, 1.48f, 1.279f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    HmoBondLength row{};
    ASSERT_EQ(lookupHmoBondLength(c.key, &row), 1);
    EXPECT_STREQ(row.key, c.key);
    // The fields are gathered in a fixed order so they compare positionally with c.values; "field
    // i" in a failure message refers to this order.
    const float got[7] = {row.lower,     row.upper,        row.slopeLow,    row.slopeMiddle,
                          row.slopeHigh, row.singleLength, row.doubleLength};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.values[i]) << "field " << i;
  }

  for (const char* key : {"N-C", "O-C", "C-S", "CC", ""}) {
    SCOPED_TRACE(key);
    HmoBondLength row{};
    row.lower = -1.0f;
    EXPECT_EQ(lookupHmoBondLength(key, &row), 0);
    EXPECT_EQ(row.lower, -1.0f);  // left alone
  }
}

// bondValenceC and bondValenceR are indexed by element number. Elements without constants hold 0
// in both arrays, and entries above 104 repeat the constants of ordinary elements or stay zero.
TEST_F(StandardValues, BondValenceConstants) {
  struct Case {
    int element;
    float c;
    float r;
  };
  const Case cases[] = {
      {0, 2.0f, 0.78f},   {1, 0.89f, 0.38f},   {2, 0.0f, 0.0f},     {3, 0.97f, 1.0f},
      {6, 2.0f, 0.78f},   {9, 3.98f, 0.58f},   {10, 0.0f, 0.0f},    {17, 2.74f, 0.99f},
      {18, 0.0f, 0.0f},   {28, 1.75f, 1.04f},  {29, 1.75f, 0.87f},  {36, 0.0f, 0.0f},
      {42, 1.3f, 1.37f},  {43, 1.3f, 1.37f},   {53, 2.38f, 1.33f},  {54, 0.0f, 0.0f},
      {60, 1.07f, 1.64f}, {61, 1.07f, 1.64f},  {76, 1.55f, 1.37f},  {77, 1.55f, 1.37f},
      {78, 1.55f, 1.37f}, {79, 1.55f, 1.37f},  {84, 2.72f, 1.54f},  {85, 0.0f, 0.0f},
      {90, 1.11f, 1.7f},  {91, 0.0f, 0.0f},    {92, 1.22f, 1.59f},  {104, 0.0f, 0.0f},
      {105, 2.0f, 0.78f}, {106, 2.0f, 0.78f},  {107, 2.74f, 0.99f}, {108, 2.0f, 0.78f},
      {109, 2.0f, 0.78f}, {110, 0.89f, 0.38f}, {111, 0.89f, 0.38f}, {112, 2.0f, 0.78f},
      {113, 0.0f, 0.0f},  {119, 0.0f, 0.0f},   {129, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(bondValenceC[c.element], c.c);
    EXPECT_EQ(bondValenceR[c.element], c.r);
  }

  // Every source row lands on its own element: 90 elements carry constants.
  int with_constants = 0;
  for (int e = 0; e < kElementTableSize; ++e) {
    // C and R are zero together, so counting non-zero R counts the elements that carry constants.
    EXPECT_EQ(bondValenceC[e] == 0.0f, bondValenceR[e] == 0.0f) << e;
    if (bondValenceR[e] != 0.0f) ++with_constants;
  }
  EXPECT_EQ(with_constants, 90);
}

TEST_F(StandardValues, ResetEmptiesTheTables) {
  // Clears the tables inside the test, then checks that every reader sees empty data before
  // reloading.
  resetDataState();
  EXPECT_EQ(bondLengthTable.rows, nullptr);
  EXPECT_EQ(bondLengthTable.count, 0);
  EXPECT_EQ(lookupKeyed("CSP3-CSP3", bondLengthTable), kNoStandardValue);
  // The null output pointer is passed because, after the reset, the lookup returns 0 without
  // writing to it.
  EXPECT_EQ(lookupHmoBondLength("C-C", nullptr), 0);
  EXPECT_EQ(bondValenceR[6], 0.0f);

  MessageCapture quiet;
  // Reloading after a reset restores the same values, so load and reset can alternate.
  loadStandardValues();
  EXPECT_EQ(lookupKeyed("CSP3-CSP3", bondLengthTable), static_cast<double>(1.53f));
  EXPECT_EQ(bondValenceR[6], 0.78f);
}

// contactRadius reads kContactRadii for element numbers inside the table and returns 1.7 for -1
// and 130, the same radius as element 0.
TEST(ContactRadii, PrintedValuesAndDefaults) {
  struct Case {
    int element;
    double radius;
  };
  const Case cases[] = {
      {0, 1.7f},   {1, 1.2f},  {2, 0.9f},   {3, 1.2f},   {4, 0.9f},   {5, 1.6f},   {6, 1.7f},
      {7, 1.5f},   {8, 1.5f},  {9, 1.4f},   {10, 1.0f},  {11, 1.5f},  {12, 1.4f},  {13, 1.2f},
      {14, 1.5f},  {15, 1.9f}, {16, 1.85f}, {17, 1.8f},  {18, 2.0f},  {26, 2.0f},  {35, 1.95f},
      {53, 2.15f}, {54, 2.0f}, {104, 2.0f}, {105, 1.7f}, {106, 1.7f}, {107, 1.8f}, {110, 1.7f},
      {129, 1.7f}, {-1, 1.7f}, {130, 1.7f},  // outside the table: treated as pseudo atoms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(contactRadius(c.element), c.radius);
  }
  // Only the twenty listed elements differ from 2.0 within 1..104.
  int listed = 0;
  // Counts the elements in 1..104 whose radius is not the 2.0 that most of them share.
  for (int e = 1; e <= 104; ++e) listed += kContactRadii[e] != 2.0f ? 1 : 0;
  EXPECT_EQ(listed, 19);  // Du is the twentieth, at 0
}

// standardValence returns 0 for noble gases, for several metals, for most entries above 104 and
// for element numbers outside the table, such as -1 and 130.
TEST(StandardValence, PrintedValues) {
  struct Case {
    int element;
    int valence;
  };
  const Case cases[] = {
      {0, 0},   {1, 1},   {2, 0},   {5, 3},   {6, 4},   {7, 3},  {8, 2},   {9, 1},   {14, 4},
      {15, 3},  {16, 2},  {18, 0},  {22, 4},  {24, 2},  {25, 1}, {26, 0},  {28, 0},  {29, 1},
      {30, 2},  {42, 2},  {43, 1},  {44, 0},  {47, 1},  {50, 4}, {54, 0},  {56, 2},  {57, 3},
      {64, 3},  {71, 3},  {72, 4},  {74, 2},  {75, 1},  {76, 0}, {79, 1},  {82, 4},  {84, 2},
      {85, 1},  {86, 0},  {87, 1},  {88, 1},  {89, 3},  {92, 3}, {104, 3}, {105, 0}, {107, 0},
      {109, 0}, {110, 1}, {111, 1}, {112, 0}, {129, 0}, {-1, 0}, {130, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(standardValence(c.element), c.valence);
  }
}

}  // namespace
