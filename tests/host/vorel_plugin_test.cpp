// Plug-in loading through dlopen and the SMILES converter entry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "galyxbase/trace.h"
#include "support/host_compound.h"
#include "vorel/exceptions.h"
#include "vorel/modifier.h"
#include "vorel/plugin_loader.h"
#include "vorel/property_manager.h"
#include "vorel/smiles_converter.h"

namespace {

using Vorel::PropertyManager;

// Each case expects "init" followed by the library's base name in upper case. A leading "lib" is
// dropped and everything from the first dot of the base name on is cut. For example,
// "libdravin.so.3.2" gives "initDRAVIN". For "/a.b/libx", the dot sits in the directory, so it is
// ignored and the result is "initX".
TEST(VorelPlugin, EntryNameFollowsTheLibraryFileName) {
  struct Case {
    const char* path;
    const char* entry;
  };
  const Case cases[] = {
      {"/opt/vorel/plugins/libdravin.so", "initDRAVIN"},
      {"libdravin.so.3.2", "initDRAVIN"},
      {"relative/dir/libSurface.so", "initSURFACE"},
      {"noprefix.so", "initNOPREFIX"},
      {"/a.b/libx", "initX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Vorel::pluginEntryName(c.path), c.entry);
  }
}

// Asks the already loaded test plug-in how many times its entry has run. RTLD_NOLOAD makes dlopen
// return a handle only if the library is already resident, so -1 means either that it is not
// loaded or that it lacks the counter symbol. dlclose only drops the reference this call added.
int pluginEntries() {
  void* handle = dlopen(HOST_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto count = reinterpret_cast<int (*)()>(dlsym(handle, "hostTestPluginEntries"));
  const int entries = count != nullptr ? count() : -1;
  dlclose(handle);
  return entries;
}

// Routes info-level trace output of the Plugins area into a string, so that the single "Entering
// plug-in" line can be compared exactly after the first load.
TEST(VorelPlugin, LoadingEntersThePluginOnceAndItsCalculatorComputes) {
  std::ostringstream trace;
  GalyxBase::ScopedTraceRoute route(trace, GalyxBase::Trace::info, GalyxBase::TraceArea::Plugins);
  Vorel::loadPlugin(HOST_TEST_PLUGIN_PATH);
  EXPECT_EQ(pluginEntries(), 1);
  EXPECT_EQ(trace.str(),
            std::string("Entering plug-in ") + HOST_TEST_PLUGIN_PATH + " through initDRAVIN\n");
  const auto names = PropertyManager::instance().calculatorNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "CalcTestAtomCount"), 1);

  // Loading again neither enters nor registers a second time.
  Vorel::loadPlugin(HOST_TEST_PLUGIN_PATH);
  // A second load of the same path must find it already recorded: the entry counter, the
  // calculator names and the loaded list all stay as they were after the first load.
  EXPECT_EQ(pluginEntries(), 1);
  EXPECT_EQ(PropertyManager::instance().calculatorNames(), names);
  const auto loaded = Vorel::loadedPlugins();
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), std::string(HOST_TEST_PLUGIN_PATH)), 1);

  // The compound has three atoms, so the plug-in calculator with empty options yields 3.
  auto compound = host_compound::buildCompound({{6}, {8}, {1}}, {{0, 1}, {0, 2}});
  PropertyManager& manager = PropertyManager::instance();
  EXPECT_EQ(
      compound->getProperty(manager.getCalculablePropertyKey("M_TEST_ATOMCOUNT", "", "")).toInt(),
      3);
  // The options text "Offset=10" is passed to the plug-in calculator. With one atom it yields 1 +
  // 10 = 11.
  auto other = host_compound::buildCompound({{6}}, {});
  EXPECT_EQ(other
                ->getProperty(manager.getCalculablePropertyKey("M_TEST_ATOMCOUNT",
                                                               "CalcTestAtomCount", "Offset=10"))
                .toInt(),
            11);
}

// For a file that cannot be loaded, only the message prefix is compared: it holds the path and a
// colon, and the reason text after it is not fixed.
TEST(VorelPlugin, FailuresNameTheLibraryAndTheReason) {
  try {
    Vorel::loadPlugin("/nonexistent/libnothing.so");
    FAIL() << "no exception";
  } catch (const GalyxBase::InitializationFailedException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot load plug-in /nonexistent/libnothing.so: ", 0),
              0u)
        << e.what();
  }
  try {
    // The library loads but has no symbol named by the rule of the first test. The message names
    // that missing entry, and the path is not added to the loaded list.
    Vorel::loadPlugin(HOST_TEST_NO_ENTRY_PATH);
    FAIL() << "no exception";
  } catch (const GalyxBase::InitializationFailedException& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("Plug-in ") + HOST_TEST_NO_ENTRY_PATH + " has no entry initGALYXBASE");
  }
  const auto loaded = Vorel::loadedPlugins();
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), std::string(HOST_TEST_NO_ENTRY_PATH)), 0);

  // An exception of the entry reaches the caller; the entry is not run again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // The first attempt, with the explicit entry name initFAILING, passes the entry's exception
    // through. The second attempt must not throw, which shows the path counts as loaded once the
    // first attempt has opened it.
    if (attempt == 0) {
      try {
        Vorel::loadPlugin(HOST_TEST_PLUGIN_PATH, "initFAILING");
        FAIL() << "no exception";
      } catch (const GalyxBase::InitializationFailedException& e) {
        EXPECT_STREQ(e.what(), "Calculator registration refused");
      }
    } else {
      EXPECT_NO_THROW(Vorel::loadPlugin(HOST_TEST_PLUGIN_PATH, "initFAILING"));
    }
  }
}

// Ignores the text except for two trigger strings: "null" returns nullptr and "bad" throws. Any
// other text yields one carbon, plus four bonded hydrogens only when explicitHydrogens is set, so
// nAtom is 1 or 5.
Vorel::Compound* methaneFromAnyText(const std::string& smiles, bool explicitHydrogens) {
  if (smiles == "null") return nullptr;
  if (smiles == "bad")
    throw Vorel::ConverterException("SMILES not readable", "SMILES not readable");
  Vorel::Modifier modifier;
  Vorel::Atom& carbon = modifier.addAtom(Vorel::Element(6));
  if (explicitHydrogens) {
    for (int i = 0; i < 4; ++i) modifier.addBond(carbon, modifier.addAtom(Vorel::HYDROGEN));
  }
  return modifier.releaseCompound(true);
}

TEST(VorelSmilesConverter, ConvertsThroughTheInstalledFunction) {
  // The installed function is process-wide, so it is saved here and reinstalled at the end for
  // other tests.
  const auto previous = Vorel::SmilesConverter::conversionFunction();
  // With no function installed, convert throws, and the SMILES text it was given becomes the
  // exception's detail.
  Vorel::SmilesConverter::setConversionFunction(nullptr);
  try {
    Vorel::SmilesConverter::convert("C");
    FAIL() << "no exception";
  } catch (const Vorel::ConverterException& e) {
    EXPECT_STREQ(e.what(), "No SMILES converter installed");
    EXPECT_EQ(e.detail(), "C");
  }
  Vorel::SmilesConverter::setConversionFunction(&methaneFromAnyText);
  EXPECT_EQ(Vorel::SmilesConverter::convert("C", false)->nAtom(), 1u);
  EXPECT_EQ(Vorel::SmilesConverter::convert("C", true)->nAtom(), 5u);
  // A null result from the installed function is turned into a ConverterException rather than
  // handed back as a null pointer.
  EXPECT_THROW(Vorel::SmilesConverter::convert("null"), Vorel::ConverterException);
  try {
    // The function's own exception reaches the caller with its message unchanged.
    Vorel::SmilesConverter::convert("bad");
    FAIL() << "no exception";
  } catch (const Vorel::ConverterException& e) {
    EXPECT_STREQ(e.what(), "SMILES not readable");
  }
  Vorel::SmilesConverter::setConversionFunction(previous);
}

}  // namespace
