// The message sink and the line-output hooks.
#include <cstdio>
#include <cstring>

#include "dravin/misc/misc.h"

namespace Dravin::Implementation {
namespace {

constexpr int kTraceBufferSize = 800;
// Holds only the latest message; each call writes it again from the start.
char trace_buffer[kTraceBufferSize];

int format_into_trace_buffer(const char* format, std::va_list args) {
  // vsnprintf returns the full length without the terminator, so a result of 800 or more means the
  // text was cut; e.g. 850 characters raise "need 851".
  int needed = std::vsnprintf(trace_buffer, kTraceBufferSize, format, args);
  trace_buffer[kTraceBufferSize - 1] = '\0';
  // A negative result (formatting error) taken as unsigned is huge, so it
  // raises the warning as well.
  if (static_cast<unsigned>(needed) > kTraceBufferSize - 1) {
    char warning[96];
    std::snprintf(warning, sizeof warning, "Trace buffer too small: Is %d, need %d",
                  kTraceBufferSize, needed + 1);
    // With no hook the warning is lost, and traceBufferKeeps then also stops message() from
    // formatting at all.
    if (traceWarningHook != nullptr) traceWarningHook(warning);
  }
  return 0;
}

}  // namespace

int traceBufferSink(const char* format, std::va_list args) {
  return format_into_trace_buffer(format, args);
}

int traceBufferSinkClearing(const char* format, std::va_list args) {
  // Zeroing first leaves no bytes of a longer earlier message behind the terminator of a shorter
  // one.
  std::memset(trace_buffer, 0, sizeof trace_buffer);
  return format_into_trace_buffer(format, args);
}

bool traceBufferKeeps(const char* /*format*/) {
  return traceWarningHook != nullptr;
}

int message(const char* format, ...) {
  // The filter sees only the format, so a declined message is never formatted; the default filter
  // with no hook declines every message here.
  if (messageFilter != nullptr && !messageFilter(format)) return 0;
  std::va_list args;
  va_start(args, format);
  // A null sink falls back to traceBufferSink, so message() never calls through a null pointer.
  MessageSink sink = messageSink != nullptr ? messageSink : traceBufferSink;
  int result = sink(format, args);
  va_end(args);
  return result;
}

MessageSink setMessageSink(MessageSink sink, MessageFilter keeps) {
  MessageSink old = messageSink;
  messageSink = sink != nullptr ? sink : traceBufferSink;
  const bool trace_buffer =
      messageSink == traceBufferSink || messageSink == traceBufferSinkClearing;
  // An explicit filter wins; otherwise the trace-buffer sinks get traceBufferKeeps and any other
  // sink gets null, which keeps every message.
  messageFilter = keeps != nullptr ? keeps : trace_buffer ? traceBufferKeeps : nullptr;
  return old;
}

int outputLine(const char* text) {
  if (lineOutput != nullptr) return lineOutput(text);
  int result = std::fputs(text, stdout);
  std::fflush(stdout);
  return result;
}

int outputError(const char* text) {
  // The gate applies with or without an errorOutput hook; outputLine has no such gate.
  if (!messagesEnabled) return 0;
  if (errorOutput != nullptr) return errorOutput(text);
  int result = std::fputs(text, stderr);
  std::fflush(stderr);
  return result;
}

}  // namespace Dravin::Implementation
