// Tests of the batch runner: outcomes arrive in input order whatever the
// workers' speed, a worker that crashes or overruns its time limit is
// replaced and only its record fails, and the fault hook names records.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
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

// ---------------------------------------------------------------------------
// Workers kept from one run to the next.

Collected run_on(WorkerPool& pool, const std::vector<std::string>& names, int timeout_ms = 0) {
  const std::vector<InputRecord> records = make_records(names);
  Collected c;
  BatchOptions options;
  options.timeoutMs = timeout_ms;
  pool.run(records, options, [&](const InputRecord& r, const Outcome& o) {
    c.order.push_back(r.number);
    c.outcomes.push_back(o);
  });
  return c;
}

/// The worker process ids named by the outcomes' messages ("pid N").
std::set<int> pids_of(const Collected& c) {
  std::set<int> pids;
  for (const Outcome& o : c.outcomes) {
    if (o.ok) pids.insert(std::stoi(o.messages.substr(4)));
  }
  return pids;
}

bool process_gone(int pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(WorkerPool, WorkersStayFromOneRunToTheNext) {
  WorkerPool pool(echo_task, 2);
  EXPECT_TRUE(pool.pids().empty());
  const Collected first = run_on(pool, {"slow40", "slow40", "slow40", "slow40", "a", "b"});
  ASSERT_EQ(first.order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  const std::vector<int> pids = pool.pids();
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_EQ(pids_of(first), std::set<int>(pids.begin(), pids.end()));
  // A smaller run uses the same processes, and records still land in order
  // with their own payloads.
  const Collected second = run_on(pool, {"x", "y", "z"});
  ASSERT_EQ(second.order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(second.outcomes[2].payload, "3:z\n");
  EXPECT_EQ(pool.pids(), pids);
  for (int pid : pids_of(second)) EXPECT_TRUE(std::count(pids.begin(), pids.end(), pid));
  pool.close();
  EXPECT_TRUE(pool.pids().empty());
  for (int pid : pids) EXPECT_TRUE(process_gone(pid)) << pid;
}

TEST(WorkerPool, FaultMidRunFailsAloneAndTheWorkerIsReplaced) {
  const FaultCase cases[] = {
      {"crash", 1, 0, "worker crashed (signal 6"},
      {"exit", 2, 0, "worker crashed (exit status 7)"},
      {"hang", 2, 300, "timed out after 300 ms"},
  };
  for (const FaultCase& f : cases) {
    SCOPED_TRACE(std::string(f.fault) + " jobs " + std::to_string(f.jobs));
    WorkerPool pool(echo_task, f.jobs);
    run_on(pool, {"warm", "up"});
    const std::vector<int> before = pool.pids();
    std::vector<std::string> names(60, "x");
    names[17] = f.fault;
    names[59] = f.fault;
    const Collected c = run_on(pool, names, f.timeout_ms);
    ASSERT_EQ(c.order.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(c.order[i], static_cast<int>(i) + 1);
      if (i == 17 || i == 59) {
        EXPECT_EQ(c.outcomes[i].error.rfind(f.reason, 0), 0u) << i << ": " << c.outcomes[i].error;
      } else {
        EXPECT_TRUE(c.outcomes[i].ok) << i << ": " << c.outcomes[i].error;
      }
    }
    // The lost workers were collected (the last record's is replaced only
    // when there is work for it), and the pool goes on at full strength.
    const std::vector<int> after = pool.pids();
    EXPECT_LE(after.size(), static_cast<std::size_t>(f.jobs));
    EXPECT_NE(after, before);
    for (int pid : before) {
      if (!std::count(after.begin(), after.end(), pid)) {
        EXPECT_TRUE(process_gone(pid)) << pid;
      }
    }
    const Collected next = run_on(pool, {"slow30", "slow30", "slow30", "slow30"});
    for (const Outcome& o : next.outcomes) EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(pool.pids().size(), static_cast<std::size_t>(f.jobs));
  }
}

TEST(WorkerPool, WorkersAreNamedWhileARunGoesOn) {
  // Asked from another thread (a Dask worker's event loop) during a run, the
  // pool names its workers at once instead of waiting for the run's end.
  WorkerPool pool(echo_task, 2);
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    run_on(pool, {"slow400", "slow400", "slow400", "slow400"});
    finished = true;
  });
  std::vector<int> seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen.size() < 2 && !finished && std::chrono::steady_clock::now() < give_up) {
    seen = pool.pids();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool during = !finished;
  runner.join();
  EXPECT_TRUE(during) << "the workers were named only after the run";
  EXPECT_EQ(seen, pool.pids());
}

TEST(WorkerPool, WorkerKilledBetweenRunsFailsNoRecord) {
  WorkerPool pool(echo_task, 1);
  run_on(pool, {"a"});
  const std::vector<int> before = pool.pids();
  ASSERT_EQ(before.size(), 1u);
  ::kill(before[0], SIGKILL);
  // Wait for the death without collecting it (the pool does that).
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(before[0]), &info, WEXITED | WNOWAIT);
  const Collected c = run_on(pool, {"b", "c", "d"});
  for (const Outcome& o : c.outcomes) EXPECT_TRUE(o.ok) << o.error;
  EXPECT_NE(pool.pids(), before);
  EXPECT_TRUE(process_gone(before[0]));
}

TEST(WorkerPool, LargeRecordsBothWaysDoNotStallThePipes) {
  // Chunks and outcomes each far larger than a pipe holds: the parent must
  // read outcomes while a chunk is still on its way down.
  const auto big_echo = [](const InputRecord& r) {
    Outcome o;
    o.ok = true;
    o.payload = r.text + r.text;
    return o;
  };
  WorkerPool pool(big_echo, 2);
  std::vector<InputRecord> records = make_records(std::vector<std::string>(40, "x"));
  for (std::size_t i = 0; i < records.size(); ++i)
    records[i].text = std::string(150000 + i, static_cast<char>('a' + i % 26));
  std::vector<std::size_t> sizes;
  BatchOptions options;
  options.timeoutMs = 60000;
  pool.run(records, options, [&](const InputRecord& r, const Outcome& o) {
    EXPECT_EQ(o.payload, r.text + r.text);
    sizes.push_back(o.payload.size());
  });
  ASSERT_EQ(sizes.size(), records.size());
}

TEST(WorkerPool, WorkersHoldNoDescriptorOfTheCaller) {
  // A descriptor the caller closes (a socket, a pipe) must really close:
  // the workers do not keep inherited copies.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  WorkerPool pool(echo_task, 2);
  run_on(pool, {"a", "b", "c"});
  ::close(ends[1]);
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  char byte;
  EXPECT_EQ(::read(ends[0], &byte, 1), 0) << "a worker holds the write end";
  ::close(ends[0]);
}

TEST(WorkerPool, ForkedCopyStartsItsOwnWorkersAndLeavesTheOriginalsAlone) {
  WorkerPool pool(echo_task, 1);
  run_on(pool, {"a"});
  const std::vector<int> pids = pool.pids();
  const pid_t child = ::fork();
  if (child == 0) {
    // In the copy: none of the inherited workers is this process's.
    bool ok = pool.pids().empty();
    const Collected c = run_on(pool, {"b"});
    ok = ok && c.outcomes.size() == 1 && c.outcomes[0].ok;
    ok = ok && pool.pids().size() == 1 && pool.pids() != pids;
    pool.close();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(pool.pids(), pids);
  const Collected c = run_on(pool, {"c"});
  EXPECT_TRUE(c.outcomes[0].ok);
  EXPECT_EQ(pids_of(c), std::set<int>(pids.begin(), pids.end()));
}

}  // namespace
