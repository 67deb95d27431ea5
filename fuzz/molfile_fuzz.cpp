// libFuzzer target for the molfile and SD reader (V2000 and V3000): any byte
// string, split into SD records, must give molecules that keep the reader's
// promises (bonds between distinct existing atoms, each pair once, property
// values within their ranges) and that survive writing and reading back, or
// a failure with a reason; never a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/formats/molecule.h"
#include "cli/formats/molfile.h"
#include "cli/input.h"

namespace {

using namespace Dravin::Cli;

[[noreturn]] void broken(const char* what) {
  std::printf("broken molfile promise: %s\n", what);
  std::fflush(stdout);
  std::abort();
}

void check_molecule(const Molecule& mol) {
  const int n = static_cast<int>(mol.atoms.size());
  std::set<std::pair<int, int>> pairs;
  for (const MolBond& b : mol.bonds) {
    if (b.a < 1 || b.a > n || b.b < 1 || b.b > n) broken("bond to a missing atom");
    if (b.a == b.b) broken("bond of an atom to itself");
    if (b.order < 1 || b.order > 4) broken("bond order");
    if (!pairs.insert({std::min(b.a, b.b), std::max(b.a, b.b)}).second) broken("doubled bond");
  }
  for (const MolAtom& a : mol.atoms) {
    if (a.charge < -15 || a.charge > 15) broken("charge range");
    if (a.radical < 0 || a.radical > 3) broken("radical range");
    if (a.mass < 0 || a.mass > 999) broken("isotope range");
    if (a.element < 0 || a.element > 104) broken("element range");
  }
}

/// Writes `mol` as V3000 (no column widths to overflow), reads it back and
/// compares what the writer promises to keep.
void check_round_trip(const Molecule& mol) {
  SdWriteOptions options;
  options.forceV3000 = true;
  const std::string text = writeSdRecord(mol, options);
  Molecule back;
  std::string error;
  if (!readMolfile(text, back, error)) {
    std::printf("%s\n%s\n", error.c_str(), text.c_str());
    std::fflush(stdout);
    broken("written record does not read back");
  }
  if (back.atoms.size() != mol.atoms.size() || back.bonds.size() != mol.bonds.size())
    broken("round trip changes the counts");
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    const MolAtom& a = mol.atoms[i];
    const MolAtom& b = back.atoms[i];
    if (a.element != b.element || a.charge != b.charge || a.mass != b.mass ||
        a.radical != b.radical)
      broken("round trip changes an atom");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::vector<InputRecord> records;
  readSdRecords(in, "fuzz", records);
  // The whole text as one record too (a .mol file without "$$$$").
  InputRecord whole;
  whole.text = text;
  records.push_back(whole);
  for (const InputRecord& record : records) {
    Molecule mol;
    std::string error;
    if (!readMolfile(record.text, mol, error)) {
      if (error.empty()) broken("failure without a reason");
      continue;
    }
    check_molecule(mol);
    check_round_trip(mol);
    // Hydrogens by the valence rules stay within what an atom can carry.
    if (mol.atoms.size() <= 2000) {
      for (int i = 1; i <= static_cast<int>(mol.atoms.size()); ++i) {
        const int h = implicitHydrogens(mol, i);
        if (h < 0 || h > 8) broken("hydrogen count");
      }
    }
  }
  return 0;
}
