// The compiled part of the Python package dravin: runs the front end's
// commands (the same set-up and per-record tasks as the dravin executable,
// which reach libdravin through the host's plug-in loading) on one record in
// this process, or on a batch of records in forked worker processes.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/input.h"
#include "cli/options.h"

namespace py = pybind11;

namespace Dravin::Python {

namespace {

/// A failed set-up of a command: bad option, plug-in not loadable, calculator
/// missing. Raised to Python as _dravin.SetupError with the front end's text.
class SetupFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Every use of the library's module-wide state in this process, and every
/// command set-up, happens with this mutex held.
std::mutex& core_mutex() {
  static std::mutex mutex;
  return mutex;
}

/// Commands set up so far, by their command line; set up once each, as the
/// executable does before its workers start.
std::map<std::vector<std::string>, Cli::Command>& command_cache() {
  static std::map<std::vector<std::string>, Cli::Command> cache;
  return cache;
}

/// The command of the command line `args` (command name first, then its
/// options), set up on first use. Call with core_mutex held.
const Cli::Command& command_for(const std::vector<std::string>& args) {
  auto& cache = command_cache();
  if (const auto found = cache.find(args); found != cache.end()) return found->second;
  std::vector<const char*> argv{"dravin"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The records come from the caller; the parser wants an input named.
  argv.push_back("-");
  Cli::Options options;
  std::string error;
  if (!Cli::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error)) {
    throw SetupFailure(error);
  }
  Cli::Command command;
  bool usage = false;
  if (!Cli::setUpCommand(options, command, error, usage)) throw SetupFailure(error);
  return cache.emplace(args, std::move(command)).first->second;
}

/// A record from its kind ("smiles" or "molfile"), text and name; `index` is
/// its 0-based place in the caller's input.
Cli::InputRecord make_record(const std::string& kind, std::string text, std::string name,
                             int index) {
  Cli::InputRecord record;
  record.number = index + 1;
  record.kind = kind == "molfile" ? Cli::RecordKind::Molfile : Cli::RecordKind::Smiles;
  record.text = std::move(text);
  record.name = std::move(name);
  record.source = "item " + std::to_string(index);
  return record;
}

/// True while a batch runs: workers forked then get the default signal
/// dispositions instead of the interpreter's handlers (which would wait for
/// Python code that never runs in a worker, or print a Python traceback for
/// a crash of the library).
std::atomic<bool> batch_running{false};

void reset_worker_signals() {
  if (!batch_running.load()) return;
  for (int sig : {SIGINT, SIGTERM, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
    ::signal(sig, SIG_DFL);
}

/// (ok, error, payload, messages) of one outcome.
using OutcomeTuple = std::tuple<bool, std::string, std::string, std::string>;

OutcomeTuple outcome_tuple(Cli::Outcome outcome) {
  return {outcome.ok, std::move(outcome.error), std::move(outcome.payload),
          std::move(outcome.messages)};
}

/// One record through the command `args`, in this process.
OutcomeTuple run_one(const std::vector<std::string>& args, const std::string& kind,
                     std::string text, std::string name) {
  Cli::InputRecord record = make_record(kind, std::move(text), std::move(name), 0);
  py::gil_scoped_release released;
  std::lock_guard<std::mutex> lock(core_mutex());
  const Cli::Command& command = command_for(args);
  return outcome_tuple(command.task(record));
}

/// Records (kind, text, name) through the command `args` in `jobs` worker
/// processes with a limit of `timeout_ms` per record (0 none); `progress`
/// (done, total) is called after each record. Outcomes in input order.
std::vector<OutcomeTuple> run_batch(
    const std::vector<std::string>& args,
    const std::vector<std::tuple<std::string, std::string, std::string>>& items, int jobs,
    int timeout_ms, const std::function<void(int, int)>& progress) {
  std::vector<Cli::InputRecord> records;
  records.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [kind, text, name] = items[i];
    records.push_back(make_record(kind, text, name, static_cast<int>(i)));
  }
  std::vector<OutcomeTuple> results(records.size());
  Cli::BatchOptions options;
  options.jobs = jobs < 1 ? 1 : jobs;
  options.timeoutMs = timeout_ms < 0 ? 0 : timeout_ms;
  Cli::ProgressHook hook;
  if (progress) {
    hook = [&progress](int done, int total) {
      py::gil_scoped_acquire acquired;
      try {
        progress(done, total);
      } catch (py::error_already_set& e) {
        // A failing progress display must not stop the batch.
        e.discard_as_unraisable("dravin progress callback");
      }
    };
  }
  py::gil_scoped_release released;
  // Held for the whole batch: workers are forked (and replaced) while it
  // runs, and each must start from a core that no other thread is using.
  std::lock_guard<std::mutex> lock(core_mutex());
  const Cli::Command& command = command_for(args);
  std::size_t next = 0;
  batch_running.store(true);
  Cli::runBatch(
      records, command.task, options,
      [&](const Cli::InputRecord&, const Cli::Outcome& outcome) {
        results[next++] = outcome_tuple(outcome);
      },
      hook);
  batch_running.store(false);
  return results;
}

}  // namespace

}  // namespace Dravin::Python

PYBIND11_MODULE(_dravin, m) {
  using namespace Dravin::Python;
  m.doc() =
      "Compiled core of the dravin package. Calls are serialised by one process-wide lock "
      "(the library keeps module-wide state) and run with the GIL released.";
  ::pthread_atfork(nullptr, nullptr, reset_worker_signals);
  py::register_local_exception<SetupFailure>(m, "SetupError", PyExc_RuntimeError);
  m.def("run", &run_one, py::arg("args"), py::arg("kind"), py::arg("text"), py::arg("name"),
        "Runs one record (kind 'smiles' or 'molfile', text, name) through the command line "
        "`args` (command, then options) in this process; returns (ok, error, payload, "
        "messages). Holds the process-wide lock and releases the GIL while it runs.");
  m.def("run_batch", &run_batch, py::arg("args"), py::arg("items"), py::arg("jobs"),
        py::arg("timeout_ms"), py::arg("progress") = nullptr,
        "Runs records (kind, text, name) through the command line `args` in `jobs` forked "
        "worker processes, each record limited to `timeout_ms` (0: none); returns the "
        "(ok, error, payload, messages) tuples in input order. A record that crashes or "
        "hangs its worker fails alone. Holds the process-wide lock for the whole batch and "
        "releases the GIL; `progress(done, total)` is called with the GIL held.");
}
