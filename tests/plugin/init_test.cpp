// The library entry: registration order, one-time behaviour, the installed
// SMILES converter and the route of the core's trace warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/convert.h"
#include "dravin/plugin/plugin.h"
#include "plugin/plugin_fixture.h"
#include "vorel/property_manager.h"
#include "vorel/smiles_converter.h"

namespace {

using Dravin::Implementation::bondList;

// The calculators this library adds to the host, in the order it must add them.
const std::vector<std::string> kExpectedCalculators = {
    "CalcDravin2d", "CalcDravin3d", "CalcSurface", "CalcExtentXYZ", "CalcExtentXY"};

std::vector<std::string> addedCalculators() {
  const std::vector<std::string>& before = plugin_test::calculatorsBeforeInit();
  std::vector<std::string> added;
  for (const std::string& name : Vorel::PropertyManager::instance().calculatorNames()) {
    // Stand-ins that other tests of this process register for their fixtures.
    if (name.rfind("Test", 0) == 0) continue;
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  }
  return added;
}

TEST(InitDravin, RegistersTheCalculatorsInOrder) {
  EXPECT_EQ(addedCalculators(), kExpectedCalculators);
  std::vector<std::string> listed;
  for (const auto& calculator : Dravin::registeredCalculators()) listed.push_back(calculator.name);
  EXPECT_EQ(listed, kExpectedCalculators);
  for (const std::string& name : kExpectedCalculators) {
    EXPECT_NE(Vorel::PropertyManager::instance().calculatorInfo(name), nullptr) << name;
  }
}

TEST(InitDravin, SecondCallRegistersNothingAndKeepsTheCoreState) {
  // A first call forgets bondList; a later one must leave it alone.
  int* const lists = static_cast<int*>(Dravin::Implementation::Malloc(40));
  int* const previous = bondList;
  bondList = lists;
  initDRAVIN();
  EXPECT_EQ(bondList, lists);
  bondList = previous;
  std::free(lists);
  EXPECT_EQ(addedCalculators(), kExpectedCalculators);
  EXPECT_EQ(Dravin::pluginInitialised, 1);
  EXPECT_EQ(Dravin::coreReady, 1);
}

TEST(InitDravin, InstallsTheSmilesConverter) {
  EXPECT_EQ(Vorel::SmilesConverter::conversionFunction(), &Dravin::convertSmiles);
  const auto compound = Vorel::SmilesConverter::convert("OCC#N", false);
  EXPECT_EQ(compound->nAtom(), 4u);
}

TEST(InitDravin, RoutesTheCoreTraceWarningToTheHost) {
  plugin_test::TraceCapture trace(GalyxBase::Trace::warn, GalyxBase::TraceArea::Dravin);
  const std::string long_text(900, 'x');
  Dravin::Implementation::message("%s", long_text.c_str());
  EXPECT_NE(trace.text().find("Trace buffer too small: Is 800, need"), std::string::npos)
      << trace.text();
}

}  // namespace
