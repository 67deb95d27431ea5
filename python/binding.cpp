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
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/host_session.h"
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

/// The records of `data`, a slice of an input file made of whole records,
/// read as the dravin executable reads a file of kind `kind` ("smiles" or
/// "molfile"): `label` names the file, `first_line` is the file line the
/// slice starts on and `first_number` the place over all inputs of its first
/// record, so sources and numbers are those of the whole file.
std::vector<Cli::InputRecord> slice_records(const std::string& data, const std::string& kind,
                                            const std::string& label, int first_line,
                                            int first_number) {
  std::istringstream in(data);
  std::vector<Cli::InputRecord> records;
  if (kind == "molfile") {
    Cli::readSdRecords(in, "", records);
  } else if (kind == "smiles") {
    Cli::readSmilesLines(in, "", records);
  } else {
    throw std::invalid_argument("record kind must be 'smiles' or 'molfile', not '" + kind + "'");
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    Cli::InputRecord& record = records[i];
    // The reader numbered the slice's lines from 1 after an empty label.
    const int line = std::stoi(record.source.substr(1));
    record.source = label + ":" + std::to_string(line + first_line - 1);
    record.number = first_number + static_cast<int>(i);
  }
  return records;
}

/// The worker processes run_slice converts in, kept from one slice to the
/// next (a Dask worker converts partition after partition), and the command
/// line they were set up for.
struct SlicePool {
  std::unique_ptr<Cli::WorkerPool> pool;
  std::vector<std::string> args;
};

/// Never destroyed: at the end of the process the workers see their pipes
/// close and end, whereas a static destructor could run while another
/// thread is still converting. Use with core_mutex held; replacing the pool
/// also takes slice_pool_mutex, which is all that pool_pids takes, so that
/// asking for the workers (from a Dask worker's event loop) never waits for
/// a partition.
SlicePool& slice_pool_state() {
  static SlicePool* state = new SlicePool;
  return *state;
}

std::mutex& slice_pool_mutex() {
  static std::mutex mutex;
  return mutex;
}

/// The pool for the command `args` with `jobs` workers, replacing one set up
/// for another command line or number of workers. Call with core_mutex held.
Cli::WorkerPool& slice_pool(const std::vector<std::string>& args, int jobs) {
  SlicePool& state = slice_pool_state();
  if (!state.pool || state.args != args || state.pool->jobs() != jobs) {
    auto fresh = std::make_unique<Cli::WorkerPool>(command_for(args).task, jobs);
    std::lock_guard<std::mutex> lock(slice_pool_mutex());
    state.pool = std::move(fresh);
    state.args = args;
  }
  return *state.pool;
}

/// Reads a slice of whole records (see slice_records) and converts every
/// record through the command `args` in `jobs` worker processes kept from
/// one call to the next, so that a molecule that crashes or hangs the
/// library fails alone and no call pays for forking. Returns (count, output,
/// failures): the number of records, the output of the converted ones joined
/// in input order (bytes, as the library wrote them), and per failed record
/// (number, name, input, error) as bytes: its place over all inputs, its
/// name, the input text an error list shows (the SMILES, or "file:line" of a
/// molfile record) and the reason.
py::tuple run_slice(const std::vector<std::string>& args, const py::bytes& data,
                    const std::string& kind, const std::string& label, int first_line,
                    int first_number, int jobs, int timeout_ms) {
  struct Failure {
    int number;
    std::string name, input, error;
  };
  std::string text = data;
  std::string output;
  std::vector<Failure> failures;
  std::size_t count = 0;
  {
    py::gil_scoped_release released;
    const std::vector<Cli::InputRecord> records =
        slice_records(text, kind, label, first_line, first_number);
    std::string().swap(text);
    count = records.size();
    Cli::BatchOptions options;
    options.timeoutMs = timeout_ms < 0 ? 0 : timeout_ms;
    std::lock_guard<std::mutex> lock(core_mutex());
    Cli::WorkerPool& pool = slice_pool(args, jobs < 1 ? 1 : jobs);
    batch_running.store(true);
    pool.run(records, options, [&](const Cli::InputRecord& record, const Cli::Outcome& outcome) {
      if (outcome.ok) {
        output += outcome.payload;
        return;
      }
      const bool smiles = record.kind == Cli::RecordKind::Smiles;
      failures.push_back({record.number, record.name, smiles ? record.text : record.source,
                          outcome.error.empty() ? "calculation failed" : outcome.error});
    });
    batch_running.store(false);
  }
  py::list failed;
  for (const Failure& f : failures) {
    failed.append(
        py::make_tuple(f.number, py::bytes(f.name), py::bytes(f.input), py::bytes(f.error)));
  }
  return py::make_tuple(count, py::bytes(output), failed);
}

/// Process ids of run_slice's worker processes now running.
std::vector<int> slice_pool_pids() {
  py::gil_scoped_release released;
  std::lock_guard<std::mutex> lock(slice_pool_mutex());
  const SlicePool& state = slice_pool_state();
  return state.pool ? state.pool->pids() : std::vector<int>{};
}

/// Ends run_slice's worker processes (a later call forks new ones).
void close_slice_pool() {
  py::gil_scoped_release released;
  std::lock_guard<std::mutex> lock(core_mutex());
  if (SlicePool& state = slice_pool_state(); state.pool) state.pool->close();
}

/// "smiles" or "molfile": the kind of the input named `path` whose text
/// starts with `head`, decided as the dravin executable decides it.
std::string sniff_kind(const std::string& path, const py::bytes& head) {
  return Cli::sniffKind(path, std::string(head)) == Cli::RecordKind::Molfile ? "molfile" : "smiles";
}

}  // namespace

}  // namespace Dravin::Python

PYBIND11_MODULE(_dravin, m) {
  using namespace Dravin::Python;
  m.doc() =
      "Compiled core of the dravin package. Calls are serialised by one process-wide lock "
      "(the library keeps module-wide state) and run with the GIL released.";
  ::pthread_atfork(nullptr, nullptr, reset_worker_signals);
  // The package reaches libdravin through the host's plug-in loading: its
  // own copy beside the extension, or $DRAVIN_PLUGIN.
  Dravin::Cli::usePluginLibrary();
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
  m.def("run_slice", &run_slice, py::arg("args"), py::arg("data"), py::arg("kind"),
        py::arg("label"), py::arg("first_line"), py::arg("first_number"), py::arg("jobs"),
        py::arg("timeout_ms"),
        "Reads `data` (bytes: whole records of an input file of kind 'smiles' or 'molfile', "
        "starting on line `first_line` of the file named `label`, its first record being "
        "record `first_number` over all inputs) as the dravin executable reads files, and "
        "runs each record through the command line `args` in `jobs` worker processes kept "
        "from one call to the next (0 ms `timeout_ms`: no limit). Returns (count, output, "
        "failures): the number of records, the output of the converted records joined in "
        "input order, and (number, name, input, error) per failed record, the texts as "
        "bytes; `input` is the SMILES or the record's 'file:line'. A record that crashes or "
        "hangs its worker fails alone and the worker is replaced. Holds the process-wide "
        "lock.");
  m.def("pool_pids", &slice_pool_pids,
        "Process ids of the worker processes run_slice keeps (empty before its first call "
        "and after close_pool); answers at once, also while a slice is converted.");
  m.def("close_pool", &close_slice_pool,
        "Ends the worker processes run_slice keeps; the next call forks new ones.");
  m.def("sniff_kind", &sniff_kind, py::arg("path"), py::arg("head"),
        "'smiles' or 'molfile': the record kind of the file `path` starting with the bytes "
        "`head`, by its extension, else by its content.");
}
