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
};

}  // namespace dravin_test
