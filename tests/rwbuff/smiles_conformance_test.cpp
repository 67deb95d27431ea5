// Stereo reading against the NextMove conformance sets in ../shared: lines
// that share an id are different writings of one molecule (neighbours in
// another order, ring-closure bonds to the stereo atom, marks at either end
// of a ring-closure bond) and must give the same configuration. The
// configurations are compared through the elements around each centre, which
// the atom numbering of one writing cannot influence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/rwbuff/rsmiles.h"
#include "rwbuff/smiles_test_util.h"

namespace {

using namespace Dravin::Implementation;

struct Line {
  int number;
  std::string smiles;
  std::string id;
};

std::vector<Line> read_lines(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::istringstream fields(text);
    Line line{number, "", ""};
    if (fields >> line.smiles >> line.id) lines.push_back(line);
  }
  return lines;
}

std::vector<int> neighbours(int n) {
  std::vector<int> nb;
  const CTAtom& atom = atomOf(currentCT, n);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    if (atom.nbr[k] > 0) nb.push_back(atom.nbr[k]);
  }
  return nb;
}

int element(int n) {
  return atomOf(currentCT, n).element;
}

// Each tetrahedral centre as "<element>:<parity>", the parity re-expressed for
// its neighbours ordered by element (all four differ in these sets).
std::vector<std::string> tetrahedral_centres() {
  std::vector<std::string> centres;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const int parity = atomOf(currentCT, n).stereoParity;
    if (parity != 1 && parity != -1) continue;
    std::vector<int> nb = neighbours(n);
    std::sort(nb.begin(), nb.end());
    int inversions = 0;
    for (std::size_t i = 0; i < nb.size(); ++i) {
      for (std::size_t j = i + 1; j < nb.size(); ++j) inversions += element(nb[i]) > element(nb[j]);
    }
    centres.push_back(std::to_string(element(n)) + ":" +
                      std::to_string(inversions % 2 == 0 ? parity : -parity));
  }
  std::sort(centres.begin(), centres.end());
  return centres;
}

// The heaviest other neighbour of end x of the double bond to y, and whether
// it is the lowest-numbered one (the neighbour that the cis/trans bits refer
// to). With two other neighbours the other one lies on the opposite side.
std::pair<int, bool> heaviest_other(int x, int y) {
  int heaviest = 0, lowest = 0;
  for (int c : neighbours(x)) {
    if (c == y) continue;
    if (heaviest == 0 || element(c) > element(heaviest)) heaviest = c;
    if (lowest == 0 || c < lowest) lowest = c;
  }
  return {heaviest, heaviest == lowest};
}

// Each specified double bond as "<end>-<end>:<same|opposite>", where an end
// is the element pair (atom, heaviest other neighbour) and the relation is
// that of the two heaviest neighbours.
std::vector<std::string> cis_trans_bonds() {
  std::vector<std::string> bonds;
  for (int a = 1; a <= currentCT->nAtoms; ++a) {
    const CTAtom& atom = atomOf(currentCT, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = atom.nbr[k];
      const std::uint32_t bits = atom.bondFlags[k] & (kBondCis | kBondTrans);
      if (b <= a || bits == 0) continue;
      const auto [ha, lowest_a] = heaviest_other(a, b);
      const auto [hb, lowest_b] = heaviest_other(b, a);
      bool same = bits == kBondCis;
      if (!lowest_a) same = !same;
      if (!lowest_b) same = !same;
      std::string end_a = std::to_string(element(a)) + "/" + std::to_string(element(ha));
      std::string end_b = std::to_string(element(b)) + "/" + std::to_string(element(hb));
      if (end_b < end_a) std::swap(end_a, end_b);
      bonds.push_back(end_a + "-" + end_b + (same ? ":same" : ":opposite"));
    }
  }
  std::sort(bonds.begin(), bonds.end());
  return bonds;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
  return text;
}

struct ConformanceSet {
  const char* file;
  std::vector<std::string> (*configuration)();
};

void PrintTo(const ConformanceSet& set, std::ostream* out) {
  *out << set.file;
}

class SmilesConformanceTest : public dravin_test::SmilesReaderTest,
                              public ::testing::WithParamInterface<ConformanceSet> {};

TEST_P(SmilesConformanceTest, WritingsOfOneMoleculeAgree) {
  const ConformanceSet& set = GetParam();
  const std::string path = dravin_test::sharedDataPath(std::string("conformance/") + set.file);
  if (path.empty()) GTEST_SKIP() << "../shared/datasets/conformance/" << set.file << " is absent";
  const std::vector<Line> lines = read_lines(path);
  ASSERT_FALSE(lines.empty());

  std::map<std::string, std::pair<std::string, std::string>> first_of_id;  // configuration, SMILES
  for (const Line& line : lines) {
    SCOPED_TRACE(std::string(set.file) + ":" + std::to_string(line.number) + " " + line.smiles);
    ASSERT_EQ(parse(line.smiles), 2) << smilesErrorReason << " at column " << smilesErrorColumn;
    const std::string configuration = joined(set.configuration());
    EXPECT_FALSE(configuration.empty()) << "no stereo read";
    const auto [it, first] = first_of_id.try_emplace(line.id, configuration, line.smiles);
    if (!first) {
      EXPECT_EQ(configuration, it->second.first) << "differs from " << it->second.second;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    NextMove, SmilesConformanceTest,
    ::testing::Values(ConformanceSet{"tetrahedral.smi", tetrahedral_centres},
                      ConformanceSet{"tetrahedral_distantbcdigit.smi", tetrahedral_centres},
                      ConformanceSet{"cistrans.smi", cis_trans_bonds},
                      ConformanceSet{"cistrans_nitrogen.smi", cis_trans_bonds}),
    [](const ::testing::TestParamInfo<ConformanceSet>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
