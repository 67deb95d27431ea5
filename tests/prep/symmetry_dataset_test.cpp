// Symmetry classes on the crystal development set against RDKit's canonical
// ranks without tie breaking.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/prep/symmetry.h"
#include "support/crystal_reference.h"

namespace {

using namespace Dravin::Implementation;

TEST(RankAtomsDataset, ClassesAgreeWithReferenceSymmetry) {
  const auto molecules = dravin_test::readCrystalMolecules();
  if (molecules.empty()) GTEST_SKIP() << "shared data set crystal-dev.sdf not found";
  const auto reference = dravin_test::readCrystalReference();
  ASSERT_EQ(reference.size(), molecules.size()) << "tests/data/crystal_dev_rings.tsv out of date";
  int compared = 0, same_partition = 0;
  for (std::size_t i = 0; i < molecules.size(); ++i) {
    if (!molecules[i].valid || reference[i].atoms == 0) continue;
    SCOPED_TRACE(testing::Message() << "record " << i << " " << molecules[i].title);
    dravin_test::CTBuilder b;
    addToBuilder(molecules[i], b);
    _CT* ct = b.install(false);  // keep the file's numbering
    perceiveRings(1);
    rankAtoms(0);
    // Atoms that the reference finds equivalent share a class: the invariant
    // depends on the graph only, never on the numbering.
    std::map<int, std::set<int>> ours_by_reference;
    std::map<int, std::set<int>> reference_by_ours;
    for (int a = 1; a <= ct->nAtoms; ++a) {
      const int ref = reference[i].classes[static_cast<std::size_t>(a - 1)];
      ours_by_reference[ref].insert(atomOf(ct, a).atomWord9);
      reference_by_ours[atomOf(ct, a).atomWord9].insert(ref);
    }
    for (const auto& [ref, ours] : ours_by_reference) {
      EXPECT_EQ(ours.size(), 1u) << "reference class " << ref << " split";
    }
    // Where our classes are coarser, they join atoms of one element and one
    // neighbour count only (both are factors of the invariant).
    std::map<int, std::set<std::pair<int, int>>> kinds_by_ours;
    for (int a = 1; a <= ct->nAtoms; ++a) {
      kinds_by_ours[atomOf(ct, a).atomWord9].insert({atomOf(ct, a).element, neighbourCount(ct, a)});
    }
    for (const auto& [cls, kinds] : kinds_by_ours) EXPECT_EQ(kinds.size(), 1u) << "class " << cls;
    bool same = true;
    for (const auto& [cls, refs] : reference_by_ours) same = same && refs.size() == 1;
    same_partition += same ? 1 : 0;
    ++compared;
  }
  // Our classes ignore bond orders and charges, so some molecules get coarser
  // classes than the reference: the two oxygens of a carboxylate, nitro or
  // sulfonyl group, which the reference's Kekule form and charges separate,
  // and a few two-connected nitrogens. 576 of 680 molecules had identical
  // partitions when this was written; far fewer would mean lost refinement.
  RecordProperty("same_partition", same_partition);
  RecordProperty("compared", compared);
  std::printf("same partition as the reference: %d of %d molecules\n", same_partition, compared);
  EXPECT_GT(compared, 600);
  EXPECT_GE(same_partition, 560);
}

}  // namespace
