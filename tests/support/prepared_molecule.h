// Test helper for the preparation stages: read a SMILES text (or take a built
// CT) and run the preparation driver itself up to a chosen stage.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stdgeom.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace dravin_test {

/// How far preparation runs: the driver's own stages.
using Dravin::Implementation::PrepStage;

/// Owns one prepared molecule in currentCT and the preparation arrays;
/// releases both when it goes.
class PreparedMolecule {
 public:
  PreparedMolecule() { Dravin::Implementation::loadStandardValues(); }
  ~PreparedMolecule() { Dravin::release_molecule_state(); }
  PreparedMolecule(const PreparedMolecule&) = delete;
  PreparedMolecule& operator=(const PreparedMolecule&) = delete;

  /// Reads `smiles` (implicit hydrogens, or explicit ones with
  /// `explicit_h`) and prepares it up to `stage`. Returns false when the
  /// text is refused.
  bool fromSmiles(const char* smiles, bool explicit_h = false,
                  PrepStage stage = PrepStage::kTables) {
    using namespace Dravin::Implementation;
    if (smilesct(smiles) == 0) return false;
    if (explicit_h) makeHydrogensExplicit();
    prepare(stage);
    return true;
  }

  /// Prepares currentCT as it stands (bond and ring lists are rebuilt) by
  /// running the preparation driver up to `stage`.
  void prepare(PrepStage stage = PrepStage::kTables) {
    using namespace Dravin::Implementation;
    buildBondList();
    perceiveRings(1);
    prepare_geometry_until(stage);
  }

  static Dravin::Implementation::CTAtom& atom(int n) {
    return Dravin::Implementation::atomOf(Dravin::Implementation::currentCT, n);
  }
  static int atomCount() { return Dravin::Implementation::currentCT->nAtoms; }

  /// Index in bondList of bond a-b; fails the test when absent.
  static int bond(int a, int b) {
    const int index = Dravin::Implementation::bondIndexOf(a, b);
    EXPECT_GE(index, 0) << "no bond " << a << "-" << b;
    return index;
  }
  static double order(int a, int b) {
    const int i = bond(a, b);
    return i < 0 ? -1.0 : Dravin::Implementation::hmoBondOrder[i];
  }
  static int bondClassOf(int a, int b) {
    const int i = bond(a, b);
    return i < 0 ? -1 : Dravin::Implementation::bondClass[i];
  }
  static std::uint32_t flags(int a, int b) {
    const int place =
        Dravin::Implementation::neighbourPlace(Dravin::Implementation::currentCT, a, b);
    return place < 0 ? 0u : atom(a).bondFlags[place];
  }
  /// Atoms of `element`.
  static std::vector<int> atomsOf(int element) {
    std::vector<int> result;
    for (int n = 1; n <= atomCount(); ++n) {
      if (atom(n).element == element) result.push_back(n);
    }
    return result;
  }
};

}  // namespace dravin_test
