// Test helper: the ring and symmetry reference of the crystal development set
// (tests/data/crystal_dev_rings.tsv, written by
// tools/rings_reference/make_reference.py with RDKit) next to its molecules.
#pragma once

#include <string>
#include <vector>

#include "support/sdf_reader.h"

namespace dravin_test {

struct CrystalReference {
  int atoms = 0;                ///< 0 when RDKit could not read the record
  std::vector<int> ring_sizes;  ///< smallest set of smallest rings, ascending
  std::vector<int> classes;     ///< symmetry class per atom, file order
};

/// Reads the reference table; empty when the file is missing.
std::vector<CrystalReference> readCrystalReference();

/// The crystal development set's molecules; empty when the shared data set is
/// absent (the caller skips).
std::vector<SdfMolecule> readCrystalMolecules();

}  // namespace dravin_test
