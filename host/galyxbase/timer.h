// Wall-clock stopwatch for progress traces.
#pragma once

#include <chrono>
#include <iosfwd>

#include "galyxbase/export.h"

namespace GalyxBase {

/// A stopwatch on the monotonic clock. Readings are in seconds; stopped
/// intervals add up until the timer is started again from zero.
class GALYXBASE_API Timer {
 public:
  /// Starts from zero (any earlier reading is discarded).
  void start();
  /// Freezes the reading; stopping a timer that does not run changes nothing.
  void stop();
  /// Seconds between start and stop, or up to now while running; 0 before
  /// the first start.
  double getTime() const;
  bool isRunning() const { return running_; }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point started_{};
  Clock::duration elapsed_{};
  bool running_ = false;
};

/// Writes the reading as seconds with three decimals and a unit: "0.012 s".
GALYXBASE_API std::ostream& operator<<(std::ostream& out, const Timer& timer);

}  // namespace GalyxBase
