// For host applications: load libdravin by path the way the host framework
// loads plug-ins, and reach its calculators by name and property. Header
// only: a host application links the framework (CMake target
// dravin_host_loader, which also defines DRAVIN_LIBRARY_PATH as the path of
// the library built with it), not the library itself. A process that also
// links the core statically holds a second, separate copy of the core's state.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "galyxbase/exceptions.h"
#include "vorel/calculator.h"
#include "vorel/plugin_loader.h"
#include "vorel/property_manager.h"

namespace Dravin::HostLoader {

/// Opens the library at `path` and runs its entry initDRAVIN (once per
/// process: a second load does nothing). Returns the names of the calculators
/// the load registered, in registration order (empty for a repeated load).
/// GalyxBase::InitializationFailedException when the library cannot be opened
/// or has no entry; exceptions of the entry pass through.
inline std::vector<std::string> loadLibrary(const std::string& path) {
  Vorel::PropertyManager& manager = Vorel::PropertyManager::instance();
  const std::vector<std::string> before = manager.calculatorNames();
  Vorel::loadPlugin(path);
  std::vector<std::string> added;
  for (const std::string& name : manager.calculatorNames()) {
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  }
  return added;
}

/// The calculable key through which reading `property` runs `calculator`
/// with `options` ("Name=value" pairs separated by ';') when the property is
/// absent. GalyxBase::InitializationFailedException when no such calculator
/// is registered or it does not compute the property.
inline Vorel::PropertyKey calculatorKey(const std::string& property, const std::string& calculator,
                                        const std::string& options = "") {
  Vorel::PropertyManager& manager = Vorel::PropertyManager::instance();
  const std::vector<std::string> computing = manager.calculatorsFor(property);
  if (std::find(computing.begin(), computing.end(), calculator) == computing.end()) {
    throw GalyxBase::InitializationFailedException("No calculator " + calculator + " computes " +
                                                   property);
  }
  return manager.getCalculablePropertyKey(property, calculator, options);
}

/// A new object of a registered compound calculator with `options` applied to
/// its default control parameters; the caller owns it.
/// Vorel::PropertyNotAvailableException for an unknown calculator,
/// Vorel::ControlParameterWrongException for a bad option,
/// GalyxBase::InitializationFailedException for a calculator that does not
/// work on whole compounds.
inline std::unique_ptr<Vorel::CompoundCalculator> createCalculator(
    const std::string& calculator, const std::string& options = "") {
  std::unique_ptr<Vorel::Calculator> object = Vorel::PropertyManager::instance().createCalculator(
      calculator, options, Vorel::CalculatorCreationPolicy::perCalculation);
  auto* compound_calculator = dynamic_cast<Vorel::CompoundCalculator*>(object.get());
  if (compound_calculator == nullptr) {
    throw GalyxBase::InitializationFailedException(calculator + " is no compound calculator");
  }
  object.release();
  return std::unique_ptr<Vorel::CompoundCalculator>(compound_calculator);
}

}  // namespace Dravin::HostLoader
