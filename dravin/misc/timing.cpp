// The millisecond clock and the per-molecule time limit.
#include <cstdint>
#include <ctime>

#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

/// Milliseconds of processor time. std::clock() is a system call where the
/// kernel serves process CPU time outside the vDSO, and the ring search reads
/// the clock every few steps, so a reading is reused while less than a
/// millisecond of monotonic wall time has passed since it was taken: the
/// processor time of this single-threaded process cannot run ahead of wall
/// time, so the reused reading is still right to the millisecond.
std::uint32_t clock_ms() {
  struct Reading {
    std::int64_t wallNs = -1;
    std::uint32_t cpuMs = 0;
  };
  thread_local Reading last;
  timespec wall{};
  if (clock_gettime(CLOCK_MONOTONIC, &wall) == 0) {
    const std::int64_t now_ns = static_cast<std::int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec;
    if (last.wallNs >= 0 && now_ns - last.wallNs < 1000000) return last.cpuMs;
    last.wallNs = now_ns;
  }
  last.cpuMs = static_cast<std::uint32_t>(static_cast<unsigned long long>(std::clock()) * 1000ull /
                                          CLOCKS_PER_SEC);
  return last.cpuMs;
}

}  // namespace

int elapsed(std::uint32_t* mark, int reset) {
  std::uint32_t now = clock_ms();
  // Unsigned difference then signed: correct across one wrap of the counter.
  int result = static_cast<int>(now - *mark);
  if (reset) *mark = now;
  return result;
}

void setTimeLimit(int limit_ms) {
  timeLimitEnabled = limit_ms > 0 ? 1 : 0;
  timeLimit = limit_ms > 0 ? limit_ms : 0;
}

void startMoleculeClock() {
  elapsed(&startMark, 1);
}

bool timeLimitExceeded() {
  return timeLimitEnabled && elapsed(&startMark, 0) > timeLimit;
}

}  // namespace Dravin::Implementation
