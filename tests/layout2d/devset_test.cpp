// The 2D layout over the development SMILES set: every molecule is drawn, no
// two atoms come closer than 0.3 of a standard bond, and the totals of close
// contacts and crossings stay within what the layout reaches today.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/layout2d/quality2d.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;

TEST(Layout2DDevSet, NoAtomsOnTopOfEachOtherAndFewCrossings) {
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) GTEST_SKIP() << "shared data set smiles-dev.smi not found";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  dravin_test::MessageCapture quiet;  // the reader's warnings
  std::string line;
  int line_number = 0, drawn = 0, close_pairs = 0, crossings = 0;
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
    buildBondList();
    perceiveRings(1);
    ASSERT_EQ(layout2D(), 1) << "line " << line_number << ": " << smiles;
    ++drawn;
    const Layout2DQuality q = measureLayout2D(currentCT, coords2D, standard);
    EXPECT_GE(q.minDistance, 0.3) << "line " << line_number << ": " << smiles;
    close_pairs += q.closePairs;
    crossings += q.crossings;
    releaseCurrentCT();
  }
  EXPECT_GT(drawn, 2000);
  // Regression bounds: RDKit's Compute2DCoords has 65 close pairs and 72
  // crossings on this set (bench/layout2d_quality.py).
  EXPECT_LE(close_pairs, 10);
  EXPECT_LE(crossings, 22);
  RecordProperty("close_pairs", close_pairs);
  RecordProperty("crossings", crossings);
}

}  // namespace
