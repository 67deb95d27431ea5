// Test helper: a minimal reader of V2000 molfile records in an SD file
// (elements, coordinates, formal charges from "M  CHG", bonds with their
// orders), for tests that compare against reference values computed from the
// same file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "support/ct_builder.h"

namespace dravin_test {

struct SdfMolecule {
  std::string title;
  std::vector<int> elements;               ///< atomic numbers, file order
  std::vector<int> charges;                ///< formal charges, file order
  std::vector<std::array<double, 3>> xyz;  ///< coordinates, file order
  std::vector<std::array<int, 3>> bonds;   ///< 1-based atoms and bond order
  bool valid = true;                       ///< false for a record that did not parse
};

/// Every record of an SD file, in file order; an empty vector when the file
/// cannot be opened. Records that are not V2000 or do not parse come back
/// with `valid` false.
std::vector<SdfMolecule> readSdf(const std::string& path);

/// Adds the molecule's atoms and bonds to `b` (charges included).
void addToBuilder(const SdfMolecule& m, CTBuilder& b);

}  // namespace dravin_test
