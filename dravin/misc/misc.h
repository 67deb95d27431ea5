// Core services of the generator: guarded allocation, the message sink and the
// millisecond clock that per-molecule time limits are measured against.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Dravin::Implementation {

/// A message sink receives one printf-style format and its arguments; its
/// result is ignored by every caller.
using MessageSink = int (*)(const char* format, std::va_list args);

/// Tells from a message's format alone whether the installed sink does
/// anything with the message; message() neither formats nor hands on one it
/// declines. A sink installed without one is taken to keep every message.
using MessageFilter = bool (*)(const char* format);

/// A line-output hook takes one finished text.
using LineHook = int (*)(const char* text);

/// Receives the warning that the trace-buffer sink raises for an over-long
/// message; the host layer routes it to the host's trace stream.
using TraceWarningHook = void (*)(const char* text);

// ---------------------------------------------------------------------------
// Module-wide state (defined in misc/state.cpp). The core is entered by one
// thread at a time; nothing here is guarded.

/// Largest single allocation in bytes; 0 means "not yet set", which the first
/// allocation turns into 4294967295 (no ceiling).
extern std::uint32_t allocationCeiling;
/// Where every core message goes; defaults to traceBufferSink.
extern MessageSink messageSink;
/// Which messages messageSink keeps; null keeps every one.
extern MessageFilter messageFilter;
/// Text writers' standard and error line outputs.
extern LineHook lineOutput;
extern LineHook errorOutput;
/// Gates errorOutput; 0 silences it.
extern int messagesEnabled;
/// Receiver of the trace-buffer warning; null drops it.
extern TraceWarningHook traceWarningHook;
/// Clock reading (ms) at the start of the current molecule.
extern std::uint32_t startMark;
/// 1 when a per-molecule time limit is in force.
extern int timeLimitEnabled;
/// The per-molecule time limit in milliseconds, when enabled.
extern int timeLimit;

/// Restores every item above to its initial value.
void resetMiscState();

// ---------------------------------------------------------------------------
// Allocation. Neither allocator returns null: a request above the ceiling or
// an exhausted heap sends two lines to the sink, writes the fatal line to the
// standard error stream and ends the process with status -1.

/// Returns a block of at least `size` bytes (a request of 0 gets one byte).
void* Malloc(std::size_t size);
/// Returns a zeroed block of `count` elements of `size` bytes; zero counts or
/// sizes count as 1.
void* Calloc(std::size_t count, std::size_t size);

// ---------------------------------------------------------------------------
// Messages.

/// Sends one message line through the installed sink (printf conventions).
int message(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The default sink: formats into an 800-character buffer and forwards
/// nothing; a text that needs 800 characters or more raises the trace warning
/// "Trace buffer too small: Is 800, need <n>". Always returns 0.
int traceBufferSink(const char* format, std::va_list args);
/// The same sink clearing its buffer before each message.
int traceBufferSinkClearing(const char* format, std::va_list args);

/// The filter of the trace-buffer sinks: a message matters to them only
/// through the trace warning, so they keep every message while a
/// traceWarningHook is installed and none otherwise.
bool traceBufferKeeps(const char* format);

/// Installs `sink` (null restores traceBufferSink) with the filter `keeps`
/// and returns the old sink. Without a filter the trace-buffer sinks get
/// traceBufferKeeps and any other sink keeps every message.
MessageSink setMessageSink(MessageSink sink, MessageFilter keeps = nullptr);

/// Writes one text through lineOutput.
int outputLine(const char* text);
/// Writes one text through errorOutput when messagesEnabled is set.
int outputError(const char* text);

// ---------------------------------------------------------------------------
// Time.

/// Milliseconds of the C library clock elapsed since the reading stored in
/// `*mark`; with `reset` non-zero the current reading is stored through `mark`.
int elapsed(std::uint32_t* mark, int reset);

/// Enables (limit_ms > 0) or disables (limit_ms <= 0) the per-molecule limit.
void setTimeLimit(int limit_ms);
/// Sets startMark to now; called when processing of a molecule begins.
void startMoleculeClock();
/// True when the limit is enabled and strictly more than `timeLimit` ms have
/// passed since startMark. Search loops call it once per pass.
bool timeLimitExceeded();

/// The limit a fast batch front end uses, in milliseconds.
inline constexpr int kBatchTimeLimitMs = 30000;

}  // namespace Dravin::Implementation
