// The millisecond clock and the per-molecule time limit.
#include <ctime>

#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

std::uint32_t clock_ms() {
  return static_cast<std::uint32_t>(static_cast<unsigned long long>(std::clock()) * 1000ull /
                                    CLOCKS_PER_SEC);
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
