/*
 * Reads the crystal development set's reference table from the test data folder, one
 * CrystalReference per data row, and its molecules from the shared data folder; a missing file in
 * either case gives an empty list.
 */
#include "support/crystal_reference.h"

#include <fstream>
#include <sstream>

namespace dravin_test {
namespace {

// Empty items are skipped, so "5,6," and ",5,6" both give {5, 6}, and an empty text gives no
// values.
std::vector<int> split_ints(const std::string& text) {
  std::vector<int> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(std::stoi(item));
  }
  return out;
}

}  // namespace

std::vector<CrystalReference> readCrystalReference() {
  std::vector<CrystalReference> out;
  std::ifstream in(std::string(DRAVIN_TEST_DATA_DIR) + "/crystal_dev_rings.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream row(line);
    std::string f;
    while (std::getline(row, f, '\t')) fields.push_back(f);
    // Resizing to four fields makes a row that lacks the ring or class columns give empty lists
    // instead of indexing past the end; field 0 is never read.
    fields.resize(4);
    CrystalReference ref;
    ref.atoms = std::stoi(fields[1]);
    ref.ring_sizes = split_ints(fields[2]);
    ref.classes = split_ints(fields[3]);
    out.push_back(std::move(ref));
  }
  return out;
}

std::vector<SdfMolecule> readCrystalMolecules() {
  const std::string path = sharedDataPath("crystal-dev.sdf");
  if (path.empty()) return {};
  return readSdf(path);
}

}  // namespace dravin_test
