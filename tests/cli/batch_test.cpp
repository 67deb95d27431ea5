// Tests of the batch runner: outcomes arrive in input order whatever the
// workers' speed, a worker that crashes or overruns its time limit is
// replaced and only its record fails, and the fault hook names records.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Dravin::Cli;

std::vector<InputRecord> make_records(const std::vector<std::string>& names) {
  std::vector<InputRecord> records;
  for (std::size_t i = 0; i < names.size(); ++i) {
    InputRecord r;
    r.number = static_cast<int>(i) + 1;
    r.name = names[i];
    r.text = "C";
    records.push_back(r);
  }
  return records;
}

/// Echoes the record number; "slowN" sleeps N ms, "crash" aborts, "segv"
/// raises SIGSEGV, "hang" sleeps for a minute, "exit" leaves with status 7,
/// "fail" reports a failure.
Outcome echo_task(const InputRecord& r) {
  if (r.name.rfind("slow", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(r.name.c_str() + 4)));
  }
  if (r.name == "crash") std::abort();
  if (r.name == "segv") std::raise(SIGSEGV);
  if (r.name == "hang") std::this_thread::sleep_for(std::chrono::seconds(60));
  if (r.name == "exit") ::_exit(7);
  Outcome o;
  o.ok = r.name != "fail";
  if (!o.ok) o.error = "asked to fail";
  o.payload = std::to_string(r.number) + ":" + r.name + "\n";
  o.messages = "pid " + std::to_string(::getpid());
  return o;
}

struct Collected {
  std::vector<int> order;
  std::vector<Outcome> outcomes;
};

Collected run(const std::vector<std::string>& names, int jobs, int timeout_ms = 0) {
  const std::vector<InputRecord> records = make_records(names);
  Collected c;
  BatchOptions options;
  options.jobs = jobs;
  options.timeoutMs = timeout_ms;
  runBatch(records, echo_task, options, [&](const InputRecord& r, const Outcome& o) {
    c.order.push_back(r.number);
    c.outcomes.push_back(o);
  });
  return c;
}

TEST(Batch, OutcomesArriveInInputOrderWhateverTheWorkersSpeed) {
  const std::vector<std::string> names = {"slow120", "a", "slow60", "b", "c", "slow30", "d", "e"};
  for (int jobs : {1, 2, 3}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    const Collected c = run(names, jobs);
    EXPECT_EQ(c.order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(c.outcomes[i].ok);
      EXPECT_EQ(c.outcomes[i].payload, std::to_string(i + 1) + ":" + names[i] + "\n");
    }
  }
}

TEST(Batch, WorkRunsInSeparateProcessesSpreadOverTheWorkers) {
  const Collected c = run({"slow50", "slow50", "slow50", "slow50"}, 2);
  std::vector<std::string> pids;
  for (const Outcome& o : c.outcomes) pids.push_back(o.messages);
  const std::string own = "pid " + std::to_string(::getpid());
  for (const std::string& p : pids) EXPECT_NE(p, own);
  EXPECT_TRUE(pids[0] != pids[1] || pids[0] != pids[2]);
}

struct FaultCase {
  const char* fault;
  int jobs;
  int timeout_ms;
  const char* reason;
};

TEST(Batch, CrashedOrOverrunningWorkerFailsOnlyItsRecordAndIsReplaced) {
  // A sanitizer build turns a segmentation fault into its own exit status.
  const FaultCase cases[] = {
      {"crash", 1, 0, "worker crashed (signal 6"},      {"segv", 2, 0, "worker crashed ("},
      {"exit", 1, 0, "worker crashed (exit status 7)"}, {"hang", 1, 300, "timed out after 300 ms"},
      {"hang", 2, 300, "timed out after 300 ms"},
  };
  for (const FaultCase& f : cases) {
    SCOPED_TRACE(std::string(f.fault) + " jobs " + std::to_string(f.jobs));
    const Collected c = run({"a", f.fault, "b", "fail", "c", f.fault, "d"}, f.jobs, f.timeout_ms);
    ASSERT_EQ(c.order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    for (int i : {1, 5}) {
      EXPECT_FALSE(c.outcomes[static_cast<std::size_t>(i)].ok);
      EXPECT_EQ(c.outcomes[static_cast<std::size_t>(i)].error.rfind(f.reason, 0), 0u)
          << c.outcomes[static_cast<std::size_t>(i)].error;
      EXPECT_TRUE(c.outcomes[static_cast<std::size_t>(i)].payload.empty());
    }
    for (int i : {0, 2, 4, 6}) EXPECT_TRUE(c.outcomes[static_cast<std::size_t>(i)].ok);
    EXPECT_EQ(c.outcomes[3].error, "asked to fail");
    EXPECT_EQ(c.outcomes[6].payload, "7:d\n");
  }
}

TEST(Batch, FaultInsideALongRunFailsOnlyItsRecordAndTheRestOfTheRunConverts) {
  // Enough records that workers take several at a time: the records queued
  // behind a crashing or overrunning one must still be converted, by a new
  // process, and land in their places.
  const FaultCase cases[] = {
      {"crash", 1, 0, "worker crashed (signal 6"},
      {"crash", 2, 0, "worker crashed (signal 6"},
      {"hang", 1, 300, "timed out after 300 ms"},
      {"hang", 2, 300, "timed out after 300 ms"},
  };
  constexpr int kRecords = 400;
  const std::vector<int> faulty = {0, 57, 58, 211, kRecords - 1};
  for (const FaultCase& f : cases) {
    SCOPED_TRACE(std::string(f.fault) + " jobs " + std::to_string(f.jobs));
    std::vector<std::string> names(kRecords, "x");
    for (int i : faulty) names[static_cast<std::size_t>(i)] = f.fault;
    const Collected c = run(names, f.jobs, f.timeout_ms);
    ASSERT_EQ(c.order.size(), static_cast<std::size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) {
      const Outcome& o = c.outcomes[static_cast<std::size_t>(i)];
      EXPECT_EQ(c.order[static_cast<std::size_t>(i)], i + 1);
      if (std::find(faulty.begin(), faulty.end(), i) != faulty.end()) {
        EXPECT_FALSE(o.ok) << "record " << i + 1;
        EXPECT_EQ(o.error.rfind(f.reason, 0), 0u) << "record " << i + 1 << ": " << o.error;
      } else {
        EXPECT_TRUE(o.ok) << "record " << i + 1 << ": " << o.error;
        EXPECT_EQ(o.payload, std::to_string(i + 1) + ":x\n");
      }
    }
    if (f.jobs == 1) {
      // One worker at a time: a fault ends its process. The records just
      // before a fault may be converted again by the successor (their
      // outcomes had not yet left the failed worker), so the processes are
      // compared on records more than a chunk away from every fault.
      EXPECT_NE(c.outcomes[10].messages, c.outcomes[120].messages);
      EXPECT_NE(c.outcomes[120].messages, c.outcomes[300].messages);
    }
  }
}

TEST(Batch, SlowRecordWithinItsLimitIsNotCut) {
  const Collected c = run({"slow100", "a"}, 1, 2000);
  EXPECT_TRUE(c.outcomes[0].ok);
  EXPECT_TRUE(c.outcomes[1].ok);
}

TEST(Batch, EmptyInputRunsNothing) {
  EXPECT_TRUE(run({}, 2).order.empty());
}

TEST(Batch, FaultHookCrashesOnlyTheNamedRecord) {
  ::setenv("DRAVIN_CLI_FAULT", "hang:other,crash:victim", 1);
  const std::vector<InputRecord> records = make_records({"bystander", "victim"});
  std::vector<Outcome> outcomes;
  BatchOptions options;
  runBatch(records, echo_task, options,
           [&](const InputRecord&, const Outcome& o) { outcomes.push_back(o); });
  ::unsetenv("DRAVIN_CLI_FAULT");
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].ok);
  EXPECT_EQ(outcomes[1].error.rfind("worker crashed (signal 6", 0), 0u) << outcomes[1].error;
}

}  // namespace
