// Shared helpers of the SMILES reader tests: a fixture with a clean reader and
// message capture, molecule summaries and the exact warning form.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dravin/ct/ct.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace dravin_test {

/// Whole-molecule counts of currentCT.
struct MoleculeSummary {
  int heavy_atoms = 0;  ///< atoms other than hydrogen
  int hydrogens = 0;    ///< hydrogen atoms plus implicit hydrogens
  int charge = 0;       ///< sum of formal charges
  int double_bonds = 0;
  int triple_bonds = 0;
  int fragments = 0;
};

inline MoleculeSummary summarise_current() {
  using namespace Dravin::Implementation;
  MoleculeSummary s;
  const _CT* ct = currentCT;
  s.fragments = ct->nFragments;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    if (a.element == 1)
      ++s.hydrogens;
    else
      ++s.heavy_atoms;
    s.hydrogens += a.nHydrogens;
    s.charge += a.charge;
    for (int k = 0; k < kMaxNeighbours; ++k) {
      if (a.nbr[k] <= n) continue;
      if (a.bondOrder[k] == 2) ++s.double_bonds;
      if (a.bondOrder[k] == 3) ++s.triple_bonds;
    }
  }
  return s;
}

/// The three-line warning the reader writes: the text, the SMILES indented by
/// three blanks, and a caret under `column`.
inline std::string smiles_warning(const std::string& text, const std::string& smiles, int column) {
  return "WARNING smilesct(): " + text + "\n   " + smiles + "\n   " +
         std::string(static_cast<std::size_t>(column), ' ') + "^\n";
}

/// Starts and ends every test with no molecule and a fresh reader; captures
/// the core's messages.
class SmilesReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dravin::Implementation::resetSmilesState();
    Dravin::Implementation::releaseCurrentCT();
  }
  void TearDown() override {
    Dravin::Implementation::resetSmilesState();
    Dravin::Implementation::releaseCurrentCT();
  }
  /// smilesct() on `text`; clears the captured messages first.
  int parse(const std::string& text) {
    capture_.clear();
    return Dravin::Implementation::smilesct(text.c_str());
  }
  MessageCapture capture_;
};

}  // namespace dravin_test
