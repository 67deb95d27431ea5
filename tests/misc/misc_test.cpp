// Guarded allocation, the trace-buffer sink and the time-limit clock.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dravin/misc/misc.h"
#include "support/ct_builder.h"

// Under AddressSanitizer a refused request must come back as null so that the
// allocator's own failure path runs; requests above 1 GiB are refused.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

namespace {

using namespace Dravin::Implementation;

TEST(Allocation, ZeroSizedRequestsGiveUsableBlocks) {
  auto* a = static_cast<unsigned char*>(Malloc(0));
  auto* b = static_cast<unsigned char*>(Calloc(0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a[0] = 7;
  EXPECT_EQ(b[0], 0);
  std::free(a);
  std::free(b);
}

TEST(Allocation, CallocZeroesAndFirstUseLiftsCeiling) {
  allocationCeiling = 0;
  auto* p = static_cast<int*>(Calloc(100, sizeof(int)));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
  std::free(p);
  EXPECT_EQ(allocationCeiling, 4294967295u);
}

using AllocationDeathTest = ::testing::Test;

TEST_F(AllocationDeathTest, RequestAboveCeilingEndsProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        allocationCeiling = 1000;
        Malloc(1001);
      },
      ::testing::ExitedWithCode(255),
      "\nEXIT ON FATAL ERROR: Memory allocation error: Size overflow\n");
  EXPECT_EXIT(
      {
        allocationCeiling = 1000;
        Calloc(100, 11);
      },
      ::testing::ExitedWithCode(255),
      "EXIT ON FATAL ERROR: Memory allocation error: Size overflow");
}

// Caps the address space of a death-test child so that a request below the
// ceiling fails for real.
void exhaust_address_space() {
#if defined(__SANITIZE_ADDRESS__)
  return;  // the sanitizer's allocation cap does the job; a capped address
           // space would make the sanitizer itself fail
#endif
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = 64ul << 20;
  setrlimit(RLIMIT_AS, &limit);
}

TEST_F(AllocationDeathTest, ExhaustedHeapEndsProcessWithBothSinkLines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sink lines are echoed to stderr by the child so the matcher sees them.
  EXPECT_EXIT(
      {
        setMessageSink([](const char* format, std::va_list args) {
          return std::vfprintf(stderr, format, args);
        });
        exhaust_address_space();
        Malloc(std::size_t{1} << 31);
      },
      ::testing::ExitedWithCode(255),
      "ERROR Malloc\\(\\): Out of memory. Can't alloc [0-9]+ Bytes\n\n"
      "EXIT ON FATAL ERROR: Memory allocation error: Out of memory\n");
  EXPECT_EXIT(
      {
        exhaust_address_space();
        Calloc(std::size_t{1} << 29, 4);
      },
      ::testing::ExitedWithCode(255),
      "EXIT ON FATAL ERROR: Memory allocation error: Out of memory");
}

std::string last_trace_warning;
int trace_warnings = 0;

class TraceBufferSink : public ::testing::Test {
 protected:
  void SetUp() override {
    last_trace_warning.clear();
    trace_warnings = 0;
    traceWarningHook = [](const char* text) {
      last_trace_warning = text;
      ++trace_warnings;
    };
    setMessageSink(nullptr);
  }
  void TearDown() override { traceWarningHook = nullptr; }
};

TEST_F(TraceBufferSink, WarnsOnlyWhenTheTextNeedsEightHundredCharacters) {
  struct Case {
    MessageSink sink;
    const char* name;
  } sinks[] = {{traceBufferSink, "plain"}, {traceBufferSinkClearing, "clearing"}};
  for (const Case& c : sinks) {
    SCOPED_TRACE(c.name);
    setMessageSink(c.sink);
    trace_warnings = 0;
    std::string exact(799, 'x');
    EXPECT_EQ(message("%s", exact.c_str()), 0);
    EXPECT_EQ(trace_warnings, 0);
    std::string longer(800, 'x');
    EXPECT_EQ(message("%s", longer.c_str()), 0);
    EXPECT_EQ(trace_warnings, 1);
    EXPECT_EQ(last_trace_warning, "Trace buffer too small: Is 800, need 801");
  }
  setMessageSink(nullptr);
}

TEST(MessageSinkTest, InstalledSinkReceivesFormattedLinesAndCanBeRestored) {
  dravin_test::MessageCapture capture;
  message("WARNING test(): value %d of %s\n", 3, "x");
  EXPECT_EQ(capture.text(), "WARNING test(): value 3 of x\n");
}

/// A sink's filter decides before formatting: a declined message reaches no
/// sink, and the trace-buffer sink keeps messages only while a trace-warning
/// receiver is installed.
TEST(MessageSinkTest, FilterDeclinesBeforeTheSinkIsCalled) {
  static std::string taken;
  taken.clear();
  setMessageSink(
      [](const char* format, std::va_list args) {
        char buffer[256];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        taken += buffer;
        return 0;
      },
      [](const char* format) { return std::strncmp(format, "INFORMATION", 11) != 0; });
  message("INFORMATION test(): %d\n", 1);
  message("ERROR test(): %d\n", 2);
  EXPECT_EQ(taken, "ERROR test(): 2\n");
  setMessageSink(nullptr);
  EXPECT_EQ(messageFilter, traceBufferKeeps);
  EXPECT_FALSE(traceBufferKeeps("ERROR "));
  traceWarningHook = [](const char*) {};
  EXPECT_TRUE(traceBufferKeeps("ERROR "));
  traceWarningHook = nullptr;
}

TEST(Clock, ElapsedResetsTheMarkOnRequest) {
  std::uint32_t mark = 0;
  elapsed(&mark, 1);
  std::uint32_t stored = mark;
  int since = elapsed(&mark, 0);
  EXPECT_GE(since, 0);
  EXPECT_EQ(mark, stored);
  mark -= 5000;
  EXPECT_GE(elapsed(&mark, 0), 5000);
}

TEST(Clock, TimeLimitIsExceededOnlyStrictlyAfterTheLimit) {
  setTimeLimit(0);
  startMark = 0;
  EXPECT_FALSE(timeLimitExceeded()) << "a disabled limit never stops a search";

  setTimeLimit(kBatchTimeLimitMs);
  EXPECT_EQ(timeLimitEnabled, 1);
  EXPECT_EQ(timeLimit, 30000);
  startMoleculeClock();
  EXPECT_FALSE(timeLimitExceeded());
  startMark -= 29000;
  EXPECT_FALSE(timeLimitExceeded());
  startMark -= 2000;
  EXPECT_TRUE(timeLimitExceeded());
  setTimeLimit(0);
  EXPECT_EQ(timeLimitEnabled, 0);
}

}  // namespace
