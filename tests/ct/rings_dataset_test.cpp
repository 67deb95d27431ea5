// Ring perception on the crystal development set against RDKit's smallest set
// of smallest rings (the ring sizes of a minimum cycle basis are unique).
#include <gtest/gtest.h>

#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "support/crystal_reference.h"

namespace {

using namespace Dravin::Implementation;

std::vector<int> ring_sizes() {
  std::vector<int> sizes;
  for (int r = 1; r <= nRings; ++r) sizes.push_back(ringSize(r));
  return sizes;
}

TEST(RingPerceptionDataset, RingSizesMatchReference) {
  const auto molecules = dravin_test::readCrystalMolecules();
  if (molecules.empty()) GTEST_SKIP() << "shared data set crystal-dev.sdf not found";
  const auto reference = dravin_test::readCrystalReference();
  ASSERT_EQ(reference.size(), molecules.size()) << "tests/data/crystal_dev_rings.tsv out of date";
  int compared = 0;
  for (std::size_t i = 0; i < molecules.size(); ++i) {
    if (!molecules[i].valid || reference[i].atoms == 0) continue;
    SCOPED_TRACE(testing::Message() << "record " << i << " " << molecules[i].title);
    ASSERT_EQ(static_cast<int>(molecules[i].elements.size()), reference[i].atoms);
    dravin_test::CTBuilder b;
    addToBuilder(molecules[i], b);
    b.install();
    dravin_test::MessageCapture capture;
    perceiveRings(1);
    EXPECT_EQ(ring_sizes(), reference[i].ring_sizes);
    // The fallback finds the same ring sizes on these drug-like molecules.
    sssr(1);
    EXPECT_EQ(ring_sizes(), reference[i].ring_sizes);
    EXPECT_EQ(capture.text(), "");
    ++compared;
  }
  EXPECT_GT(compared, 600);
}

}  // namespace
