// Routing of the host trace stream by level and area.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "galyxbase/exceptions.h"
#include "galyxbase/trace.h"

namespace {

using GalyxBase::ScopedTraceRoute;
using GalyxBase::TraceStream;
namespace Trace = GalyxBase::Trace;
namespace TraceArea = GalyxBase::TraceArea;

// Sets the level and areas for the next line only; std::endl closes that line, so the stream
// returns to its default conditions before the next call.
void writeLine(Trace::Level level, TraceArea::Set areas, const std::string& text) {
  TraceStream::instance().setNextTraceConditions(level, areas) << text << std::endl;
}

// With no route added, isRouted is false even for the most severe level over all areas, and the
// written line goes nowhere.
TEST(TraceStream, WritesNothingWithoutRoutes) {
  EXPECT_FALSE(TraceStream::instance().isRouted(Trace::fail, TraceArea::All));
  // Nothing to observe but that writing is harmless and leaves the stream good.
  writeLine(Trace::fail, TraceArea::All, "dropped");
  EXPECT_TRUE(TraceStream::instance().good());
}

// A line reaches a route when its level is at least as severe as the route's (fail above warn
// above verbose) and its area set shares a bit with the route's set. All counts as every area and
// None as no area.
TEST(TraceStream, RoutesByLevelAndArea) {
  struct Case {
    const char* name;
    Trace::Level routeLevel;
    TraceArea::Set routeAreas;
    Trace::Level lineLevel;
    TraceArea::Set lineAreas;
    bool delivered;
  };
  const Case cases[] = {
      {"same level and area", Trace::warn, TraceArea::Dravin, Trace::warn, TraceArea::Dravin, true},
      {"more severe line", Trace::warn, TraceArea::Dravin, Trace::fail, TraceArea::Dravin, true},
      {"less severe line", Trace::warn, TraceArea::Dravin, Trace::verbose, TraceArea::Dravin,
       false},
      {"other area", Trace::verbose, TraceArea::Dravin, Trace::fail, TraceArea::Calculators, false},
      {"line in All", Trace::verbose, TraceArea::Calculators, Trace::fail, TraceArea::All, true},
      {"route for All", Trace::verbose, TraceArea::All, Trace::verbose, TraceArea::Dravin, true},
      {"shared bit of a set", Trace::info, TraceArea::Dravin | TraceArea::Plugins, Trace::info,
       TraceArea::Plugins | TraceArea::Base, true},
      {"empty route set", Trace::verbose, TraceArea::None, Trace::fail, TraceArea::All, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    // The route lives for one iteration, so each case sees only its own stream; the check after
    // the loop confirms that every route was removed again.
    ScopedTraceRoute route(out, c.routeLevel, c.routeAreas);
    EXPECT_EQ(TraceStream::instance().isRouted(c.lineLevel, c.lineAreas), c.delivered);
    writeLine(c.lineLevel, c.lineAreas, "message 1");
    EXPECT_EQ(out.str(), c.delivered ? "message 1\n" : "");
  }
  EXPECT_FALSE(TraceStream::instance().isRouted(Trace::fail, TraceArea::All));
}

// After std::endl the conditions revert to verbose over All, so the untagged line passes the
// verbose route but not the fail route.
TEST(TraceStream, ConditionsHoldForOneLineThenFallBackToVerboseAll) {
  std::ostringstream failures;
  std::ostringstream everything;
  ScopedTraceRoute failRoute(failures, Trace::fail, TraceArea::All);
  ScopedTraceRoute allRoute(everything, Trace::verbose, TraceArea::All);
  TraceStream& trace = TraceStream::instance();
  trace.setNextTraceConditions(Trace::fail, TraceArea::Dravin)
      << "Tetrahedral stereo group of size " << 3 << " encountered. Ignoring it." << std::endl;
  trace << "untagged line\n";
  EXPECT_EQ(failures.str(), "Tetrahedral stereo group of size 3 encountered. Ignoring it.\n");
  EXPECT_EQ(everything.str(),
            "Tetrahedral stereo group of size 3 encountered. Ignoring it.\nuntagged line\n");
}

// A line not yet ended is held back. Setting new conditions ends it with a newline under the old
// warn conditions, and the following verbose line does not pass the warn route.
TEST(TraceStream, NewConditionsFinishAPendingLineUnderTheOldOnes) {
  std::ostringstream warnings;
  ScopedTraceRoute route(warnings, Trace::warn, TraceArea::Dravin);
  TraceStream& trace = TraceStream::instance();
  trace.setNextTraceConditions(Trace::warn, TraceArea::Dravin) << "C3 cannot be a stereo center";
  EXPECT_EQ(warnings.str(), "");  // the line is still open
  trace.setNextTraceConditions(Trace::verbose, TraceArea::Dravin) << "detail" << std::endl;
  EXPECT_EQ(warnings.str(), "C3 cannot be a stereo center\n");
}

TEST(TraceStream, SeveralRoutesEachGetTheirLines) {
  std::ostringstream dravin;
  std::ostringstream calculators;
  TraceStream& trace = TraceStream::instance();
  // addRoute returns an id that removeRoute takes. "a" and "b" reach only their own area's route,
  // "c" in All reaches both, and "d", written after the first route is gone, reaches only the
  // second.
  const int first = trace.addRoute(dravin, Trace::verbose, TraceArea::Dravin);
  const int second = trace.addRoute(calculators, Trace::verbose, TraceArea::Calculators);
  writeLine(Trace::warn, TraceArea::Dravin, "a");
  writeLine(Trace::verbose, TraceArea::Calculators, "b");
  writeLine(Trace::fail, TraceArea::All, "c");
  trace.removeRoute(first);
  writeLine(Trace::fail, TraceArea::All, "d");
  trace.removeRoute(second);
  trace.removeRoute(12345);  // unknown ids are ignored
  EXPECT_EQ(dravin.str(), "a\nc\n");
  EXPECT_EQ(calculators.str(), "b\nc\nd\n");
}

TEST(TraceStream, RefusesToRouteIntoItself) {
  TraceStream& trace = TraceStream::instance();
  // A route onto the trace stream itself, or onto any stream sharing its buffer, is refused with
  // OperationFailedException and leaves no route behind.
  EXPECT_THROW(trace.addRoute(trace, Trace::verbose, TraceArea::All),
               GalyxBase::OperationFailedException);
  std::ostream sameBuffer(trace.rdbuf());
  EXPECT_THROW(trace.addRoute(sameBuffer, Trace::verbose, TraceArea::All),
               GalyxBase::OperationFailedException);
  EXPECT_FALSE(trace.isRouted(Trace::fail, TraceArea::All));
}

}  // namespace
