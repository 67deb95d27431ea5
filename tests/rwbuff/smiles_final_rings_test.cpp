// The SMILES reader leaves the bond list and the rings of its final atom
// numbering: a fresh bond list and ring perception after smilesct() change
// nothing. The hash entry relies on this and perceives no rings of its own
// after reading a SMILES text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/rwbuff/rsmiles.h"
#include "rwbuff/smiles_test_util.h"

namespace {

using namespace Dravin::Implementation;

/// Everything ring perception and the bond list describe: the ring list, the
/// ring bits of atoms and bonds, the bond list, and the numbering they rest on
/// (neighbour lists and fragments).
struct RingState {
  std::vector<int> rings;
  std::vector<int> bonds;
  std::vector<int> atoms;
  std::vector<int> fragments;

  bool operator==(const RingState&) const = default;
};

RingState ring_state() {
  RingState s;
  s.rings.push_back(nRings);
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    s.rings.push_back(size);
    s.rings.insert(s.rings.end(), ringMembers(r), ringMembers(r) + size);
  }
  s.bonds.push_back(nBonds);
  s.bonds.insert(s.bonds.end(), bondList, bondList + 3 * nBonds);
  const _CT* ct = currentCT;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    s.atoms.push_back(static_cast<int>(a.atomFlags & kAtomRing));
    for (int k = 0; k < kMaxNeighbours; ++k) {
      s.atoms.push_back(a.nbr[k]);
      s.atoms.push_back(static_cast<int>(a.bondFlags[k] & kBondRing));
    }
  }
  for (int f = 0; f < ct->nFragments; ++f) {
    s.fragments.push_back(ct->fragmentFirst[f]);
    s.fragments.push_back(ct->fragmentLast[f]);
  }
  return s;
}

class SmilesFinalRingsTest : public dravin_test::SmilesReaderTest {
 protected:
  /// Reads `smiles` and checks that perceiving again gives the same state.
  void expect_final(const std::string& smiles) {
    SCOPED_TRACE(smiles);
    if (parse(smiles) != 2) return;  // rejected texts leave no molecule
    const RingState read = ring_state();
    buildBondList();
    perceiveRings(1);
    EXPECT_EQ(ring_state(), read);
  }
};

TEST_F(SmilesFinalRingsTest, RenumberedFragmentsRepairedAromaticsAndRewrittenGroups) {
  const char* const cases[] = {
      "C1CC(.c2ccccc2)C1",              // a fragment inside another: renumbered while read
      "c1ccccc1.C1CC1.O",               // several fragments with and without rings
      "C(.O)C1CCC(.N)CC1",              // interleaved fragments around a ring
      "O=N(=O)c1ccc(cc1)[N+](=O)[O-]",  // nitro groups in both spellings on an aromatic ring
      "CN(=O)=O",                       // pentavalent nitrogen rewritten
      "[O-][n+]1ccccc1",                // aromatic N-oxide
      "O=n1ccccc1",                     // N-oxide written with N=O, repaired
      "O=c1[nH]cccc1",                  // ring amide written aromatic
      "c1ccc2c(c1)[nH]c1ccccc12",       // fused aromatic rings, pyrrole-type nitrogen
      "C12C3C4C1C5C2C3C45",             // cage: more rings than the fast finder's first pass
      "C1CC2CCC1CC2.c1ccc2ccccc2c1",    // bridged and fused systems in two fragments
      "C1CCCCCCCCCCCCCCCCCCC1",         // large ring
  };
  for (const char* smiles : cases) expect_final(smiles);
}

TEST_F(SmilesFinalRingsTest, DevelopmentSet) {
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) GTEST_SKIP() << "../shared/datasets/smiles-dev.smi is absent";
  std::ifstream in(path);
  std::string line;
  int read = 0;
  while (std::getline(in, line)) {
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    if (smiles.empty() || smiles[0] == '#') continue;
    expect_final(smiles);
    if (HasFailure()) break;
    ++read;
  }
  EXPECT_GT(read, 0);
}

}  // namespace
