// Shared fixtures of the plug-in tests: the library entry run once per test
// process, compact host-compound builders and a capture of the host's trace
// stream.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "galyxbase/trace.h"
#include "support/host_compound.h"
#include "vorel/compound.h"

namespace plugin_test {

/// Calculator names the host knew before initDRAVIN first ran in this process.
const std::vector<std::string>& calculatorsBeforeInit();

/// Runs initDRAVIN (once per process; later calls are no-ops by design).
void initialise();

/// The compact host-compound builder shared with the host tests.
using host_compound::AtomSpec;
using host_compound::BondSpec;
using host_compound::buildCompound;

/// Collects the host trace lines of the given areas up to `level` while alive.
class TraceCapture {
 public:
  explicit TraceCapture(GalyxBase::Trace::Level level = GalyxBase::Trace::verbose,
                        GalyxBase::TraceArea::Set areas = GalyxBase::TraceArea::All)
      : route_(out_, level, areas) {}
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  GalyxBase::ScopedTraceRoute route_;
};

}  // namespace plugin_test
