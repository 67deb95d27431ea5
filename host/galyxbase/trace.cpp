// Line-buffered trace stream with routing by level and area.
#include "galyxbase/trace.h"

#include <algorithm>
#include <streambuf>
#include <string>
#include <vector>

#include "galyxbase/exceptions.h"

namespace GalyxBase {

// The buffer sets no put area, so every character reaches overflow or xsputn. put collects the
// characters until a newline delivers the line.
class TraceStream::LineBuffer : public std::streambuf {
 public:
  struct Route {
    int id;
    std::ostream* out;
    Trace::Level maxLevel;
    TraceArea::Set areas;
  };

  // A half-written line is delivered under the old conditions first, so it does not take on the
  // new ones.
  void setConditions(Trace::Level level, TraceArea::Set areas) {
    if (!line_.empty()) finishLine();
    level_ = level;
    areas_ = areas;
  }

  int addRoute(std::ostream& out, Trace::Level maxLevel, TraceArea::Set areas) {
    routes_.push_back(Route{nextId_, &out, maxLevel, areas});
    return nextId_++;
  }
  void removeRoute(int id) {
    routes_.erase(
        std::remove_if(routes_.begin(), routes_.end(), [id](const Route& r) { return r.id == id; }),
        routes_.end());
  }
  void clearRoutes() { routes_.clear(); }

  bool isRouted(Trace::Level level, TraceArea::Set areas) const {
    return std::any_of(routes_.begin(), routes_.end(),
                       [&](const Route& r) { return accepts(r, level, areas); });
  }

 protected:
  int_type overflow(int_type ch) override {
    // An EOF argument carries no character, and returning not_eof reports success rather than
    // failure.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    put(traits_type::to_char_type(ch));
    return ch;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) put(text[i]);
    return count;
  }

 private:
  static bool accepts(const Route& r, Trace::Level level, TraceArea::Set areas) {
    // Lower levels are more severe: a route at warn (1) takes fail (0) and warn lines but not info
    // (2). A Dravin line reaches a route for Plugins | Dravin because the two sets share a bit.
    return level <= r.maxLevel && (areas & r.areas) != 0;
  }

  void put(char c) {
    if (c == '\n') {
      finishLine();
    } else {
      line_ += c;
    }
  }

  // Delivers the collected line with its line end and restores the default
  // conditions for the next one.
  void finishLine() {
    for (const Route& r : routes_) {
      if (accepts(r, level_, areas_)) {
        r.out->write(line_.data(), static_cast<std::streamsize>(line_.size()));
        r.out->put('\n');
        // Each delivered line is flushed, so it appears before any later output to the target
        // stream.
        r.out->flush();
      }
    }
    line_.clear();
    level_ = Trace::verbose;
    areas_ = TraceArea::All;
  }

  std::string line_;
  Trace::Level level_ = Trace::verbose;
  TraceArea::Set areas_ = TraceArea::All;
  std::vector<Route> routes_;
  // Ids start at 1 and only grow, so the id of a removed route is never handed out again.
  int nextId_ = 1;
};

// The base ostream is built before the buffer_ member, so it starts with no buffer and is attached
// once buffer_ exists.
TraceStream::TraceStream() : std::ostream(nullptr), buffer_(std::make_unique<LineBuffer>()) {
  rdbuf(buffer_.get());
}

TraceStream::~TraceStream() {
  // Detaches the buffer so the base stream does not point at it after buffer_ is destroyed.
  rdbuf(nullptr);
}

TraceStream& TraceStream::instance() {
  static TraceStream stream;
  return stream;
}

TraceStream& TraceStream::setNextTraceConditions(Trace::Level level, TraceArea::Set areas) {
  clear();  // a stream error of an earlier writer must not silence later lines
  buffer_->setConditions(level, areas);
  return *this;
}

int TraceStream::addRoute(std::ostream& out, Trace::Level maxLevel, TraceArea::Set areas) {
  // A route into the trace stream itself would feed every line back forever.
  if (&out == this || out.rdbuf() == buffer_.get()) {
    throw OperationFailedException("The trace stream cannot be routed into itself");
  }
  return buffer_->addRoute(out, maxLevel, areas);
}
void TraceStream::removeRoute(int id) {
  buffer_->removeRoute(id);
}
void TraceStream::clearRoutes() {
  buffer_->clearRoutes();
}
bool TraceStream::isRouted(Trace::Level level, TraceArea::Set areas) const {
  return buffer_->isRouted(level, areas);
}

ScopedTraceRoute::ScopedTraceRoute(std::ostream& out, Trace::Level maxLevel, TraceArea::Set areas)
    : id_(TraceStream::instance().addRoute(out, maxLevel, areas)) {}
ScopedTraceRoute::~ScopedTraceRoute() {
  TraceStream::instance().removeRoute(id_);
}

}  // namespace GalyxBase
