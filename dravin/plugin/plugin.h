// The library entry for the host framework (initDRAVIN) and the plug-in
// layer's module-wide state: the entry and core-ready flags and the host
// property keys that the conversions and calculators look up once.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "vorel/property_key.h"

namespace Vorel {
class Compound;
}

/// Marks the few symbols the shared library exports; everything else is hidden.
#define DRAVIN_EXPORT __attribute__((visibility("default")))

/// initDRAVIN: the entry the host calls once after loading the library. On
/// the first call it loads the standard values and the ring templates (once
/// per process), routes the core's trace-buffer warning to the host's trace
/// stream, resets the core's run options, installs convertSmiles as the
/// host's SMILES converter and registers the calculators with the host's
/// property manager in the order of registeredCalculators(). Later calls do
/// nothing. Reports nothing; exceptions of the host's registration pass to
/// the caller (the entry counts as done all the same).
extern "C" DRAVIN_EXPORT void initDRAVIN();

namespace Vorel {
class CalculatorInfo;
}

namespace Dravin {

/// The static `init` of a calculator class: builds its metadata (name,
/// properties, control parameters, factory) for registration; the caller owns
/// the result.
using CalculatorInit = Vorel::CalculatorInfo* (*)();

/// A calculator of this library as initDRAVIN registers it.
struct RegisteredCalculator {
  const char* name;     ///< the calculator's registered name
  CalculatorInit init;  ///< its static init
};

/// The calculators initDRAVIN registers, in registration order.
std::span<const RegisteredCalculator> registeredCalculators();

/// One-time set-up of the core, done when coreReady is clear: loads the
/// standard values and the ring templates and routes the core's trace-buffer
/// warning to the host (traceBufferWarning); then sets coreReady. Step of
/// initDRAVIN's first call and of the exported entries that need the tables.
void setUpCoreOnce();

/// Resets the core's run options to the plug-in defaults and forgets (without
/// releasing) bondList and ringList. Step of initDRAVIN's first call.
void resetRunOptions();

// ---------------------------------------------------------------------------
// Module-wide state (defined in plugin/state.cpp).

/// Set by the first initDRAVIN call, before anything else happens.
extern int pluginInitialised;
/// Set once the one-time core set-up (tables loaded) has been done.
extern int coreReady;

/// A host key created on first use and kept for the process.
template <class Key>
struct CachedKey {
  int ready = 0;  ///< guard flag: the key has been looked up
  Key key;
};

/// M_NAME and M_IDENT as search keys (never computed; "" when absent).
extern CachedKey<Vorel::PropertySearchKey> nameKeyCache;
extern CachedKey<Vorel::PropertySearchKey> identKeyCache;
/// A_G_NEIGHBORS and M_G_FRAGMENTS as calculable keys (empty calculator and
/// option texts: the host's first registered calculator computes them).
extern CachedKey<Vorel::PropertyKey> neighboursKeyCache;
extern CachedKey<Vorel::PropertyKey> fragmentsKeyCache;

/// While buildConformations runs: where the core's message lines go; null
/// otherwise.
extern std::string* capturedCoreMessages;
/// 1: buildConformations captures every message line, 0: error lines only.
extern int collectAllCoreMessages;

/// While dravinSurfacePoints runs: where CalcSurface copies the surface
/// points (x, y, z, value) of its calculation; null otherwise.
extern std::vector<std::array<double, 4>>* capturedSurfacePoints;

/// Clears both flags and forgets the cached keys. The host keeps what an
/// earlier initDRAVIN registered, so a later initDRAVIN then meets the host's
/// "already registered" refusal; meant for tests of the entry's steps.
void resetPluginState();

/// The cached keys, created on first use.
const Vorel::PropertySearchKey& nameKey();
const Vorel::PropertySearchKey& identKey();
const Vorel::PropertyKey& neighboursKey();
const Vorel::PropertyKey& fragmentsKey();

/// Sets `key` on every atom of `compound` to `dimension` coordinates from
/// `coords` (dimension doubles per atom in CT order, i.e. fragment by
/// fragment in group order, as the compound conversion numbered the CT),
/// each rounded by GalyxBase::round to `precision` decimals. The values are
/// all formed before the first one is stored, so a failing host read leaves
/// no half-written set behind.
void storeRoundedCoordinates(Vorel::Compound& compound, const Vorel::PropertyKey& key,
                             const double* coords, int dimension, int precision);

/// Receives the core's trace-buffer warning and writes it as one line to the
/// host's trace stream at warning level in this library's area.
void traceBufferWarning(const char* text);

}  // namespace Dravin
