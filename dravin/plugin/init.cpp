// The library entry: one-time set-up of the generator core, the SMILES
// converter and the registration of this library's calculators with the host.
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/calc2d.h"
#include "dravin/plugin/calc3d.h"
#include "dravin/plugin/calcsurface.h"
#include "dravin/plugin/convert.h"
#include "dravin/plugin/extent.h"
#include "dravin/plugin/plugin.h"
#include "vorel/property_manager.h"
#include "vorel/smiles_converter.h"

namespace Dravin {

namespace {

// Registration order is part of the interface: hosts that pick "the first
// calculator registered for a property" rely on it.
constexpr RegisteredCalculator kCalculators[] = {
    {"CalcDravin2d", &CalcDravin2d::init}, {"CalcDravin3d", &CalcDravin3d::init},
    {"CalcSurface", &CalcSurface::init},   {"CalcExtentXYZ", &CalcExtentXYZ::init},
    {"CalcExtentXY", &CalcExtentXY::init},
};

}  // namespace

void setUpCoreOnce() {
  if (coreReady) return;
  // The tables the core reads for every molecule; they live for the process.
  Implementation::loadStandardValues();
  // The compiled-in library always loads; the template count is not needed here.
  (void)Implementation::loadRingTemplates();
  Implementation::traceWarningHook = &traceBufferWarning;
  coreReady = 1;
}

std::span<const RegisteredCalculator> registeredCalculators() {
  return kCalculators;
}

void resetRunOptions() {
  // The 3D driver's settings, its option array and output file.
  Implementation::resetGeneratorSettings();
  Implementation::bondList = nullptr;
  Implementation::ringList = nullptr;
}

}  // namespace Dravin

extern "C" void initDRAVIN() {
  using namespace Dravin;
  if (pluginInitialised) return;
  pluginInitialised = 1;

  setUpCoreOnce();
  resetRunOptions();
  Vorel::SmilesConverter::setConversionFunction(&convertSmiles);

  Vorel::PropertyManager& manager = Vorel::PropertyManager::instance();
  for (const RegisteredCalculator& calculator : registeredCalculators()) {
    manager.registerCalculatorInfo(calculator.init());
  }
}
