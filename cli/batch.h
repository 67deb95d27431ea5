// The batch runner: converts input records in worker processes, so that a
// crash or hang of one molecule cannot take down the batch, and hands the
// results back in input order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/input.h"

namespace Dravin::Cli {

/// What a worker reports for one record.
struct Outcome {
  bool ok = false;
  std::string error;     ///< reason of a failure, one line
  std::string payload;   ///< output text of the record (written in input order)
  std::string messages;  ///< core messages, one per line
};

/// Converts one record; runs inside a worker process. It must not throw.
using RecordTask = std::function<Outcome(const InputRecord&)>;

/// Receives each record's outcome in input order (in the parent process).
using OutcomeSink = std::function<void(const InputRecord&, const Outcome&)>;

/// Called in the parent after each finished record (done, total) for progress.
using ProgressHook = std::function<void(int done, int total)>;

struct BatchOptions {
  int jobs = 1;       ///< worker processes (at most one per record)
  int timeoutMs = 0;  ///< wall-clock limit per record, 0 none
  /// Asked in the parent after outcomes reach the sink; true ends the run at
  /// once (workers killed, records not yet passed to the sink dropped), as
  /// when the output can no longer be written.
  std::function<bool()> stop;
};

/// Runs `task` over `records` in `options.jobs` forked worker processes and
/// passes every outcome to `sink` in input order. Workers receive records in
/// chunks and send their outcomes together, at the end of a chunk or when a
/// record took long; a record whose outcome died unsent with its worker is
/// converted again by the successor. A worker that dies while
/// converting a record is replaced and the record fails with "worker crashed
/// (<signal>)"; one that exceeds the time limit on a record is killed,
/// replaced and that record fails with "timed out after <ms> ms". In both
/// cases the rest of the worker's chunk is converted by its successor.
/// Workers end with the parent: the kernel kills them when it dies, and
/// SIGTERM, SIGINT or SIGHUP to the parent kill them before the parent ends.
/// Nothing is thrown.
void runBatch(const std::vector<InputRecord>& records, const RecordTask& task,
              const BatchOptions& options, const OutcomeSink& sink,
              const ProgressHook& progress = nullptr);

/// Forked worker processes kept from one run to the next, for a caller that
/// converts many small batches in one long-lived process (a Dask worker
/// converting partition after partition): the workers are forked on the
/// first run and stay, so later runs pay for no fork and find the library's
/// lazily built tables already in place. Records cross the pipe with their
/// text, as the workers were forked before they were read. A worker that
/// crashes or overruns is replaced as in runBatch and its record fails alone
/// with the same reason; one that died between runs is replaced without
/// failing anything. The workers close every file descriptor but their two
/// pipe ends, so a connection the caller closes is not held open by them.
/// They end when the pool is closed or destroyed, when their pipe closes
/// (the parent ended) and, through the kernel, when the thread that forked
/// them ends. A pool copied into a forked process is not that process's:
/// there it forks workers of its own and leaves the inherited ones alone.
class WorkerPool {
 public:
  /// A pool of `jobs` workers (at least one) running `task`; none is forked
  /// before the first run.
  WorkerPool(RecordTask task, int jobs);
  /// Ends the workers (closePool).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Runs `task` over `records` as runBatch does, on the pool's workers (at
  /// most one per record; `options.jobs` is not used). Runs of one pool must
  /// not overlap.
  void run(const std::vector<InputRecord>& records, const BatchOptions& options,
           const OutcomeSink& sink, const ProgressHook& progress = nullptr);

  /// Process ids of the running workers; safe to call from another thread
  /// while a run goes on.
  std::vector<int> pids() const;
  /// Workers the pool may run at once.
  int jobs() const;
  /// Kills and collects the workers (idle between runs, so nothing is lost);
  /// a later run forks new ones.
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The test-only fault hook: DRAVIN_CLI_FAULT="crash:NAME,hang:NAME" makes
/// the worker crash (abort) or hang (sleep) on records named NAME. Returns
/// without effect when the variable is unset or names another record.
void applyFaultHook(const InputRecord& record);

}  // namespace Dravin::Cli
