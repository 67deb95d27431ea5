// Definitions of the core services' module-wide state.
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

std::uint32_t allocationCeiling = 0;
MessageSink messageSink = traceBufferSink;
// With this default pair, message() declines every message until a traceWarningHook is installed.
MessageFilter messageFilter = traceBufferKeeps;
LineHook lineOutput = nullptr;
LineHook errorOutput = nullptr;
int messagesEnabled = 1;
TraceWarningHook traceWarningHook = nullptr;
std::uint32_t startMark = 0;
int timeLimitEnabled = 0;
int timeLimit = 0;

// Sets the same values as the initialisers above, so a reset state matches a fresh start.
void resetMiscState() {
  allocationCeiling = 0;
  messageSink = traceBufferSink;
  messageFilter = traceBufferKeeps;
  lineOutput = nullptr;
  errorOutput = nullptr;
  messagesEnabled = 1;
  traceWarningHook = nullptr;
  startMark = 0;
  timeLimitEnabled = 0;
  timeLimit = 0;
}

}  // namespace Dravin::Implementation
