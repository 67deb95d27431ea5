// A libdravin loaded through the host's plug-in loading as the front end's
// plug-in. In a file of its own, so that a program with the library linked
// in (the static dravin executable) carries no library loading.
#include <dlfcn.h>

#include <exception>
#include <type_traits>

#include "cli/host_session.h"
#include "vorel/plugin_loader.h"

namespace Dravin::Cli {

namespace {

bool load_library(PluginEntries& entries, std::string& error) {
  const std::string path = pluginPath();
  try {
    Vorel::loadPlugin(path);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // The entries of the library the host has just loaded, not of a second
  // copy of it.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return true;
  auto entry = [handle](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
  };
  entry(entries.init, "initDRAVIN");
  entry(entries.buildConformations, "dravinBuildConformations");
  entry(entries.surfacePoints, "dravinSurfacePoints");
  entry(entries.inspect, "dravinInspect");
  entry(entries.molecularHash, "dravinMolecularHash");
  entry(entries.stereoisomers, "dravinStereoisomers");
  return true;
}

}  // namespace

void usePluginLibrary() {
  setPluginLoader(&load_library);
}

}  // namespace Dravin::Cli
