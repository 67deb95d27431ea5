// The plug-in test process: initDRAVIN runs before the first test, after the
// host's own calculators have been noted.
#include "plugin/plugin_fixture.h"

#include <gtest/gtest.h>

#include "dravin/plugin/plugin.h"
#include "vorel/property_manager.h"

namespace plugin_test {

namespace {

std::vector<std::string>& before() {
  static std::vector<std::string> names;
  return names;
}

class PluginEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { initialise(); }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

}  // namespace

const std::vector<std::string>& calculatorsBeforeInit() {
  return before();
}

void initialise() {
  static bool noted = false;
  if (!noted) {
    before() = Vorel::PropertyManager::instance().calculatorNames();
    noted = true;
  }
  initDRAVIN();
}

}  // namespace plugin_test
