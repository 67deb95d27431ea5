// Wall-clock stopwatch.
#include "galyxbase/timer.h"

#include <cstdio>
#include <ostream>

namespace GalyxBase {

void Timer::start() {
  elapsed_ = Clock::duration::zero();
  started_ = Clock::now();
  running_ = true;
}

void Timer::stop() {
  if (!running_) return;
  // The reading becomes the span since the last start, and getTime returns it until start runs
  // again.
  elapsed_ = Clock::now() - started_;
  running_ = false;
}

double Timer::getTime() const {
  // A running timer is read live without changing its state. Before any start, running_ is false
  // and elapsed_ is zero, so the result is 0.
  const Clock::duration span = running_ ? Clock::now() - started_ : elapsed_;
  return std::chrono::duration<double>(span).count();
}

std::ostream& operator<<(std::ostream& out, const Timer& timer) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f s", timer.getTime());
  return out << text;
}

}  // namespace GalyxBase
