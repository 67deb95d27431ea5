// The 2D layout over the development SMILES set: every molecule is drawn, no
// two atoms come closer than 0.3 of a standard bond, every cis/trans-marked
// double bond is drawn as marked, and the totals of close contacts and
// crossings stay within what the layout reaches today.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/layout2d/quality2d.h"
#include "dravin/rwbuff/rsmiles.h"
#include "layout2d/drawn_double_bonds.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

/// Totals of one pass over the development set.
struct DevSetFigures {
  int drawn = 0, close_pairs = 0, crossings = 0, wrong_sides = 0;
};

/// Lays out every molecule of smiles-dev.smi (hydrogens as read, or as
/// explicit atoms), checking each drawing as it goes.
DevSetFigures lay_out_dev_set(const std::string& path, bool explicit_hydrogens) {
  DevSetFigures f;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  dravin_test::MessageCapture quiet;  // the reader's warnings
  std::string line;
  int line_number = 0;
  const double standard = kLayoutBondUnits / kLayoutOutputScale;
  while (std::getline(in, line)) {
    ++line_number;
    std::istringstream fields(line);
    std::string smiles;
    fields >> smiles;
    if (smiles.empty()) continue;
    if (smilesct(smiles.c_str()) == 0 || currentCT == nullptr) {
      releaseCurrentCT();
      continue;
    }
    dravin_test::CTBuilder copy;
    if (explicit_hydrogens) dravin_test::makeHydrogensExplicit(copy);
    buildBondList();
    perceiveRings(1);
    const int status = layout2D();
    EXPECT_EQ(status, 1) << "line " << line_number << ": " << smiles;
    if (status != 1) {
      releaseCurrentCT();
      continue;
    }
    ++f.drawn;
    const Layout2DQuality q = measureLayout2D(currentCT, coords2D, standard);
    EXPECT_GE(q.minDistance, 0.3) << "line " << line_number << ": " << smiles;
    f.close_pairs += q.closePairs;
    f.crossings += q.crossings;
    std::string where;
    const int wrong = dravin_test::wronglyDrawnDoubleBonds(&where);
    EXPECT_EQ(wrong, 0) << "line " << line_number << ": " << smiles << " double bonds" << where;
    f.wrong_sides += wrong;
    releaseCurrentCT();
  }
  return f;
}

TEST(Layout2DDevSet, NoAtomsOnTopOfEachOtherAndFewCrossings) {
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) GTEST_SKIP() << "shared data set smiles-dev.smi not found";
  const DevSetFigures f = lay_out_dev_set(path, false);
  EXPECT_GT(f.drawn, 2000);
  // Regression bounds: RDKit's Compute2DCoords has 65 close pairs and 72
  // crossings on this set (bench/layout2d_quality.py).
  EXPECT_LE(f.close_pairs, 10);
  EXPECT_LE(f.crossings, 22);
  RecordProperty("close_pairs", f.close_pairs);
  RecordProperty("crossings", f.crossings);
}

// Every cis/trans-marked double bond is drawn with its reference substituents
// on the sides the mark demands, whether the hydrogens are implicit or are
// atoms of their own (which changes the growth order and the repairs).
TEST(Layout2DDevSet, MarkedDoubleBondsDrawnAsMarked) {
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) GTEST_SKIP() << "shared data set smiles-dev.smi not found";
  for (bool explicit_hydrogens : {false, true}) {
    SCOPED_TRACE(explicit_hydrogens ? "explicit hydrogens" : "hydrogens as read");
    const DevSetFigures f = lay_out_dev_set(path, explicit_hydrogens);
    EXPECT_GT(f.drawn, 2000);
    EXPECT_EQ(f.wrong_sides, 0);
  }
}

}  // namespace
