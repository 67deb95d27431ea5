// Definitions of the plug-in layer's module state: entry flags, cached host
// keys and the route of the core's trace-buffer warning to the host.
#include <ostream>

#include "dravin/plugin/plugin.h"
#include "galyxbase/trace.h"
#include "vorel/property_manager.h"

namespace Dravin {

// Flags kept as int 0 or 1. resetPluginState clears them together with the caches below.
int pluginInitialised = 0;
int coreReady = 0;

// Each cache starts not ready; the first accessor call fills it and later calls reuse it until
// resetPluginState empties it again.
CachedKey<Vorel::PropertySearchKey> nameKeyCache;
CachedKey<Vorel::PropertySearchKey> identKeyCache;
CachedKey<Vorel::PropertyKey> neighboursKeyCache;
CachedKey<Vorel::PropertyKey> fragmentsKeyCache;
// Null means no capture. Reset only sets it back to null and never frees it, so whoever points it
// at a string keeps that string.
std::string* capturedCoreMessages = nullptr;
int collectAllCoreMessages = 0;
std::vector<std::array<double, 4>>* capturedSurfacePoints = nullptr;

// Returns every field to its starting value, so the next nameKey() or similar call repeats its
// lookup on the property manager.
void resetPluginState() {
  pluginInitialised = 0;
  coreReady = 0;
  nameKeyCache = {};
  identKeyCache = {};
  neighboursKeyCache = {};
  fragmentsKeyCache = {};
  capturedCoreMessages = nullptr;
  collectAllCoreMessages = 0;
  capturedSurfacePoints = nullptr;
}

namespace {

// Runs `lookup` on the PropertyManager singleton only while `ready` is 0, then returns a reference
// into the global cache, which stays valid until a reset assigns over it.
template <class Key, class Lookup>
const Key& cached(CachedKey<Key>& cache, Lookup lookup) {
  if (!cache.ready) {
    cache.key = lookup(Vorel::PropertyManager::instance());
    cache.ready = 1;
  }
  return cache.key;
}

}  // namespace

const Vorel::PropertySearchKey& nameKey() {
  return cached(nameKeyCache,
                [](Vorel::PropertyManager& m) { return m.getPropertySearchKey("M_NAME"); });
}

const Vorel::PropertySearchKey& identKey() {
  return cached(identKeyCache,
                [](Vorel::PropertyManager& m) { return m.getPropertySearchKey("M_IDENT"); });
}

const Vorel::PropertyKey& neighboursKey() {
  // Calculable keys are looked up with two empty extra arguments; search keys take only the name.
  return cached(neighboursKeyCache, [](Vorel::PropertyManager& m) {
    return m.getCalculablePropertyKey("A_G_NEIGHBORS", "", "");
  });
}

const Vorel::PropertyKey& fragmentsKey() {
  return cached(fragmentsKeyCache, [](Vorel::PropertyManager& m) {
    return m.getCalculablePropertyKey("M_G_FRAGMENTS", "", "");
  });
}

// Sends `text` as a warning in the Dravin trace area; std::endl ends the line and flushes it.
void traceBufferWarning(const char* text) {
  GalyxBase::TraceStream::instance().setNextTraceConditions(GalyxBase::Trace::warn,
                                                            GalyxBase::TraceArea::Dravin)
      << text << std::endl;
}

}  // namespace Dravin
