// Loading of plug-in libraries: the framework opens a shared library and
// calls its entry function, which registers the plug-in's calculators.
#pragma once

#include <string>
#include <vector>

#include "vorel/export.h"

namespace Vorel {

/// The entry a plug-in exports: extern "C", no arguments, no result.
using PluginEntry = void (*)();

/// The entry name the framework expects of a library file: "init" followed
/// by the file's base name in upper case, without a leading "lib" and without
/// everything from the first '.', e.g. ".../libdravin.so" -> "initDRAVIN".
VOREL_API std::string pluginEntryName(const std::string& path);

/// Opens the library at `path` and calls its entry (named after the file as
/// above). Each entry of a library runs once per process: loading it again
/// does nothing. GalyxBase::InitializationFailedException when the library cannot
/// be opened ("Cannot load plug-in <path>: <reason>") or lacks the entry
/// ("Plug-in <path> has no entry <name>"). Exceptions of the entry pass
/// through; the library stays loaded in any case once entered, because
/// registered objects may refer to its code.
VOREL_API void loadPlugin(const std::string& path);
/// The same with an explicitly named entry.
VOREL_API void loadPlugin(const std::string& path, const std::string& entryName);

/// Paths of the libraries entered so far, in order.
VOREL_API std::vector<std::string> loadedPlugins();

}  // namespace Vorel
