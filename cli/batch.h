// The batch runner: converts input records in worker processes, so that a
// crash or hang of one molecule cannot take down the batch, and hands the
// results back in input order.
#pragma once

#include <functional>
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

/// The test-only fault hook: DRAVIN_CLI_FAULT="crash:NAME,hang:NAME" makes
/// the worker crash (abort) or hang (sleep) on records named NAME. Returns
/// without effect when the variable is unset or names another record.
void applyFaultHook(const InputRecord& record);

}  // namespace Dravin::Cli
