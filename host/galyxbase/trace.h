// The host's trace stream: one process-wide output stream whose lines carry a
// level and a set of areas. By default every line is discarded; a front end
// routes chosen levels and areas to streams of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "galyxbase/export.h"

namespace GalyxBase {

namespace Trace {
/// Severity of a trace line; a route that accepts a level accepts every more
/// severe level too (fail < warn < info < verbose).
enum Level : int { fail = 0, warn = 1, info = 2, verbose = 3 };
}  // namespace Trace

/// Areas are bits of a 64-bit set. A line belongs to every area of its set, and
/// a route takes a line when the two sets share a bit, so a line in All
/// reaches every route and a route for All sees every line.
namespace TraceArea {
using Set = std::uint64_t;
inline constexpr Set None = 0;
inline constexpr Set Base = Set{1} << 0;         ///< the base library itself
inline constexpr Set Framework = Set{1} << 1;    ///< the chemistry framework
inline constexpr Set Calculators = Set{1} << 2;  ///< progress of calculators
inline constexpr Set Plugins = Set{1} << 3;      ///< plug-in loading
inline constexpr Set Dravin = Set{1} << 4;       ///< the coordinate plug-in
inline constexpr Set All = ~Set{0};
}  // namespace TraceArea

/// Process-wide trace stream. Usage:
///   TraceStream::instance().setNextTraceConditions(Trace::warn, TraceArea::Dravin)
///       << "text" << std::endl;
/// Text is collected per line; a finished line ('\n') goes to every route that
/// accepts its level and areas, and the conditions then fall back to
/// (verbose, All) for the next line. Setting new conditions in the middle of a
/// line first finishes that line under the old ones. Not thread-safe: the host
/// runs one calculation at a time.
class GALYXBASE_API TraceStream : public std::ostream {
 public:
  static TraceStream& instance();

  /// Conditions of the next line: its level and its areas.
  TraceStream& setNextTraceConditions(Trace::Level level, TraceArea::Set areas);

  /// Sends lines of level <= `maxLevel` sharing an area with `areas` to `out`
  /// (which must outlive the route); returns the route's id.
  /// OperationFailedException for the trace stream itself.
  int addRoute(std::ostream& out, Trace::Level maxLevel, TraceArea::Set areas);
  /// Removes one route; unknown ids are ignored.
  void removeRoute(int id);
  /// Removes every route: the stream writes nothing again.
  void clearRoutes();
  /// Whether a line with these conditions would reach any stream.
  bool isRouted(Trace::Level level, TraceArea::Set areas) const;

  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;
  ~TraceStream() override;

 private:
  class LineBuffer;
  TraceStream();
  std::unique_ptr<LineBuffer> buffer_;
};

/// Keeps one route of the trace stream for its lifetime (front ends, tests).
class GALYXBASE_API ScopedTraceRoute {
 public:
  ScopedTraceRoute(std::ostream& out, Trace::Level maxLevel, TraceArea::Set areas);
  ~ScopedTraceRoute();
  ScopedTraceRoute(const ScopedTraceRoute&) = delete;
  ScopedTraceRoute& operator=(const ScopedTraceRoute&) = delete;

 private:
  int id_;
};

}  // namespace GalyxBase
