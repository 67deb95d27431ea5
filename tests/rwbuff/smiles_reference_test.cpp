// The SMILES reader against an independent reader: every SMILES of the shared
// development set is parsed and its heavy atoms, hydrogens, total charge,
// ring count, tetrahedral centres and cis/trans double bonds are compared with
// the counts RDKit gives (tests/data/smiles_dev_reference.tsv, written by
// tools/smiles_reference/make_reference.py).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/rwbuff/rsmiles.h"
#include "rwbuff/smiles_test_util.h"

namespace {

using namespace Dravin::Implementation;

struct ReferenceRow {
  int line = 0;
  std::string name;
  bool rejected = false;
  int counts[6] = {};  // heavy atoms, hydrogens, charge, rings, centres, cis/trans bonds
};

const char* const kCountNames[6] = {"heavy atoms", "hydrogens",           "charge",
                                    "rings",       "tetrahedral centres", "cis/trans bonds"};

// Molecules whose counts are allowed to differ from RDKit's, with the count
// and the reason. The whole development set currently agrees on every count:
// ring counts are compared as the smallest set of smallest rings (the
// cyclomatic number), which is what ring perception publishes, rather than
// RDKit's symmetrised ring set that holds extra rings for cages. Keep this
// list short and justify each entry.
struct AllowedDifference {
  const char* name;
  int count;
  const char* reason;
};
constexpr std::array<AllowedDifference, 0> kAllowedDifferences{};

bool allowed(const std::string& name, int count) {
  for (const AllowedDifference& a : kAllowedDifferences) {
    if (name == a.name && count == a.count) return true;
  }
  return false;
}

std::vector<ReferenceRow> read_reference() {
  std::vector<ReferenceRow> rows;
  std::ifstream in(std::string(DRAVIN_TEST_DATA_DIR) + "/smiles_dev_reference.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ReferenceRow row;
    fields >> row.line >> row.name;
    std::string first;
    fields >> first;
    if (first == "rejected") {
      row.rejected = true;
    } else {
      row.counts[0] = std::stoi(first);
      for (int i = 1; i < 6; ++i) fields >> row.counts[i];
    }
    rows.push_back(row);
  }
  return rows;
}

// The counts of currentCT in the order of the reference columns.
void count_current(int counts[6]) {
  const _CT* ct = currentCT;
  for (int i = 0; i < 6; ++i) counts[i] = 0;
  counts[3] = nRings;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    if (a.element == 1)
      ++counts[1];
    else
      ++counts[0];
    counts[1] += a.nHydrogens;
    counts[2] += a.charge;
    if (a.stereoParity == 1 || a.stereoParity == -1) ++counts[4];
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (a.nbr[k] > n && (a.bondFlags[k] & (kBondCis | kBondTrans))) ++counts[5];
    }
  }
}

class SmilesReferenceTest : public dravin_test::SmilesReaderTest {};

TEST_F(SmilesReferenceTest, DevelopmentSetAgreesWithRDKit) {
  const std::string path = dravin_test::sharedDataPath("smiles-dev.smi");
  if (path.empty()) GTEST_SKIP() << "../shared/datasets/smiles-dev.smi is absent";
  const std::vector<ReferenceRow> rows = read_reference();
  ASSERT_FALSE(rows.empty()) << "tests/data/smiles_dev_reference.tsv is missing or empty";

  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
  }
  ASSERT_EQ(rows.size(), lines.size()) << "reference out of date: re-run make_reference.py";

  int compared = 0, readable = 0;
  for (const ReferenceRow& row : rows) {
    const std::string& text = lines[static_cast<std::size_t>(row.line - 1)];
    const std::string smiles = text.substr(0, text.find_first_of(" \t"));
    ASSERT_NE(text.find(row.name), std::string::npos)
        << "line " << row.line << " is not " << row.name << ": re-run make_reference.py";
    if (row.rejected) continue;  // RDKit cannot read it either
    ++readable;
    SCOPED_TRACE(row.name + " " + smiles);
    ASSERT_EQ(parse(smiles), 2) << smilesErrorReason << " at column " << smilesErrorColumn;
    int counts[6];
    count_current(counts);
    for (int i = 0; i < 6; ++i) {
      if (counts[i] != row.counts[i] && !allowed(row.name, i)) {
        ADD_FAILURE() << kCountNames[i] << ": " << counts[i] << ", RDKit " << row.counts[i];
      }
    }
    ++compared;
  }
  EXPECT_EQ(compared, readable);
}

}  // namespace
