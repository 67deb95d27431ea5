// Ring systems of a molecule: found by flood fill over ring bonds, each cut
// into its own CT with the first shell of neighbours, the big-ring path
// chosen by ring size, and the system named by an atom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "support/prepared_molecule.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::PreparedMolecule;

struct SystemCase {
  const char* smiles;
  std::vector<int> atoms;      // atoms of each system CT (heavy atoms; hydrogens implicit)
  std::vector<int> templates;  // templatePath of each system
};

TEST(RingSystems, DecompositionAndPath) {
  const SystemCase cases[] = {
      {"CC1CCCCC1", {7}, {1}},                // ring + methyl carbon
      {"c1ccccc1-c1ccccc1", {7, 7}, {1, 1}},  // two systems, each with the other's ipso carbon
      {"C1CCC2(CC1)CCCC2", {10}, {1}},        // spiro: one system
      {"C1CCCCCCCC1", {9}, {1}},              // nine-membered: templates
      {"C1CCCCCCCCC1", {10}, {0}},            // ten-membered: big-ring path
      {"O=C1CCCCC1CCC1CC1", {8, 4}, {1, 1}},  // exocyclic O and chain carbons kept
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.smiles);
    PreparedMolecule mol;
    ASSERT_TRUE(mol.fromSmiles(c.smiles));
    ringsystems();
    ASSERT_EQ(ringSystems.size(), c.atoms.size());
    for (std::size_t k = 0; k < ringSystems.size(); ++k) {
      const RingSystem& s = ringSystems[k];
      EXPECT_EQ(s.ct->nAtoms, c.atoms[k]) << "system " << k + 1;
      EXPECT_EQ(s.templatePath, c.templates[k]) << "system " << k + 1;
      ASSERT_EQ(s.moleculeAtom.size(), static_cast<std::size_t>(s.ct->nAtoms) + 1);
      for (int a = 1; a <= s.ct->nAtoms; ++a) {
        const int m = s.moleculeAtom[static_cast<std::size_t>(a)];
        ASSERT_GE(m, 1);
        EXPECT_EQ(atomOf(s.ct, a).element, atomOf(currentCT, m).element);
      }
    }
    releaseRingSystems();
  }
}

// A cut neighbour is saturated: the methyl of toluene's system keeps three
// hydrogens, the ipso carbon of biphenyl's other ring gets one more.
TEST(RingSystems, CutAtomsSaturated) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("c1ccccc1-c1ccccc1CC"));
  ringsystems();
  ASSERT_EQ(ringSystems.size(), 2u);
  const _CT* first = ringSystems[0].ct;
  int saturated = 0;
  for (int a = 1; a <= first->nAtoms; ++a) {
    const int m = ringSystems[0].moleculeAtom[static_cast<std::size_t>(a)];
    if ((atomOf(currentCT, m).atomFlags & kAtomRing) == 0) continue;
    if (neighbourCount(first, a) == 1) {
      // the other ring's ipso carbon: one bond left, now CH3-like
      EXPECT_EQ(atomOf(first, a).nHydrogens, 3);
      ++saturated;
    }
  }
  EXPECT_EQ(saturated, 1);
  releaseRingSystems();
}

TEST(RingSystems, RingAtomNamesTheSystem) {
  PreparedMolecule mol;
  ASSERT_TRUE(mol.fromSmiles("C1CCCCC1CCC1CCCC1"));
  resetGeneratorSettings();
  ringAtom = 10;
  ringsystems();
  EXPECT_EQ(ringSystemOnly, 2);
  resetGeneratorSettings();
  releaseRingSystems();
}

}  // namespace
