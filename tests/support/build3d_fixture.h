// Fixture of tests that build whole molecules with gen3d(): the standard
// values and ring templates loaded, generator settings at their defaults,
// and every module's per-molecule state released after each test.
#pragma once

#include <gtest/gtest.h>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace dravin_test {

class WholeMoleculeBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    Dravin::Implementation::loadStandardValues();
    if (Dravin::Implementation::nRingTemplates == 0) {
      (void)Dravin::Implementation::loadRingTemplates();
    }
    Dravin::Implementation::resetGeneratorSettings();
  }
  void TearDown() override {
    Dravin::Implementation::releaseBuild3dMolecule();
    Dravin::Implementation::releasePrepArrays();
    Dravin::Implementation::resetCTState();
    Dravin::Implementation::resetGeneratorSettings();
  }
  /// Reads `smiles` with every hydrogen as an atom, checks its valences and
  /// builds it in 3D; call through ASSERT_NO_FATAL_FAILURE.
  static void build_with_hydrogens(const char* smiles) {
    using namespace Dravin::Implementation;
    ASSERT_EQ(smilesct(smiles), 2);
    makeHydrogensExplicit();
    ASSERT_EQ(correct(1), 1);
    MessageCapture capture;
    ASSERT_EQ(gen3d(), 1) << capture.text();
    ASSERT_NE(coords3D, nullptr);
  }
};

}  // namespace dravin_test
