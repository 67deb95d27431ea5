// The commands of the front end: for each, its output formats and the task
// that converts one record inside a worker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"

namespace Dravin::Cli {

/// A command ready to run over records.
struct Command {
  std::vector<Format> formats;   ///< accepted output formats, the default first
  Format format = Format::Auto;  ///< the chosen output format
  std::string header;            ///< text written before the first record (TSV columns)
  RecordTask task;               ///< runs in the worker processes
  /// The number of input records, set by the caller once they are read
  /// (before the workers start); tasks that name per-record files read it.
  std::shared_ptr<int> recordCount = std::make_shared<int>(0);
};

/// Sets up `options.command` in the parent process, before the workers are
/// forked (plug-in loading and table set-up happen once here), with the
/// output format chosen from -f, the output's extension or the command's
/// default. False with a one-line `error` for a usage error (a format the
/// command cannot write) or a failed set-up (plug-in not loadable, its
/// calculator missing); `usage` tells which.
bool setUpCommand(const Options& options, Command& command, std::string& error, bool& usage);

}  // namespace Dravin::Cli
