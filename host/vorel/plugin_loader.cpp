// Plug-in loading with dlopen/dlsym.
#include "vorel/plugin_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "galyxbase/exceptions.h"
#include "galyxbase/trace.h"

namespace Vorel {

namespace {

struct LoadedPlugin {
  std::string path;
  void* handle;
  std::string entry;
};

// A function-local static holds one list per process. It is filled in load order and never shrunk,
// so each entered library keeps its handle open.
std::vector<LoadedPlugin>& registry() {
  static std::vector<LoadedPlugin> plugins;
  return plugins;
}

std::string last_error() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown reason";
}

}  // namespace

// Traced for ".../libdravin.so.1": the base is "libdravin.so.1", the prefix is dropped to give
// "dravin.so.1", it is cut at the first '.' to "dravin" and upper-cased to "DRAVIN", giving
// "initDRAVIN". A name without '.' is kept whole.
std::string pluginEntryName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // rfind from position 0 is a prefix test, so "lib" is dropped only at the start.
  if (base.rfind("lib", 0) == 0) base.erase(0, 3);
  base = base.substr(0, base.find('.'));
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "init" + base;
}

void loadPlugin(const std::string& path) {
  loadPlugin(path, pluginEntryName(path));
}

void loadPlugin(const std::string& path, const std::string& entryName) {
  dlerror();  // clear an earlier error
  // RTLD_NOW resolves all symbols now, so a library with unresolved symbols fails here rather than
  // at a later call. Opening an already opened library returns its existing handle and adds a
  // reference.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw GalyxBase::InitializationFailedException("Cannot load plug-in " + path + ": " +
                                                   last_error());
  }
  std::vector<LoadedPlugin>& plugins = registry();
  // The match is by handle, not path, so the same library reached through another path with the
  // same entry is also recognised.
  const bool known = std::any_of(plugins.begin(), plugins.end(), [&](const LoadedPlugin& p) {
    return p.handle == handle && p.entry == entryName;
  });
  if (known) {
    dlclose(handle);  // drop the extra reference; the library stays loaded
    return;
  }
  void* symbol = dlsym(handle, entryName.c_str());
  if (symbol == nullptr) {
    dlclose(handle);
    throw GalyxBase::InitializationFailedException("Plug-in " + path + " has no entry " +
                                                   entryName);
  }
  // Recorded before the call: an entry that fails half-way is not run again.
  plugins.push_back(LoadedPlugin{path, handle, entryName});
  GalyxBase::TraceStream::instance().setNextTraceConditions(GalyxBase::Trace::info,
                                                            GalyxBase::TraceArea::Plugins)
      << "Entering plug-in " << path << " through " << entryName << std::endl;
  // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
  auto entry = reinterpret_cast<PluginEntry>(symbol);
  entry();
}

// A library entered through several entries is listed once, at the place of its first entry.
std::vector<std::string> loadedPlugins() {
  std::vector<std::string> paths;
  for (const LoadedPlugin& p : registry()) {
    if (std::find(paths.begin(), paths.end(), p.path) == paths.end()) paths.push_back(p.path);
  }
  return paths;
}

}  // namespace Vorel
