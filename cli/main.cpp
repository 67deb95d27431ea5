// dravin: the batch front end. Reads molecules from SMILES and SD files,
// converts them in worker processes and writes the results in input order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/host_session.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/output.h"
#include "dravin/plugin/plugin.h"

namespace {

using namespace Dravin::Cli;

constexpr int kExitConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

/// The per-molecule time limit of `dravin 3d` when --timeout is not given.
constexpr int kDefaultTimeout3dMs = 60000;

/// The library linked into the executable: registering its calculators
/// costs a call instead of loading a shared library at every start.
const PluginEntries kLinkedPlugin = {
    &initDRAVIN,    &dravinBuildConformations, &dravinSurfacePoints,
    &dravinInspect, &dravinMolecularHash,      &dravinStereoisomers,
};

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
/// no file or pipe opened later takes the place of standard output (where
/// results would go) or of standard error. Returns which were closed.
std::array<bool, 3> reserve_standard_descriptors() {
  std::array<bool, 3> closed{};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[static_cast<std::size_t>(fd)] = true;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return closed;
}

/// Checks that a file can be written without truncating it; a file this
/// check creates is removed again, so that a refused run leaves no trace.
bool check_writable(const std::string& path, std::string& error) {
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    error = "cannot write " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  // A pipe or device is left to the real opening: opening and closing a
  // named pipe here would end its reader.
  if (existed && !S_ISREG(st.st_mode)) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  if (!existed) ::unlink(path.c_str());
  return true;
}

int usage_error(const std::string& error) {
  std::fprintf(stderr, "dravin: %s\n", error.c_str());
  return kExitUsage;
}

/// The live progress line: done/total, rate and estimated time left.
class Progress {
 public:
  explicit Progress(bool on) : on_(on), start_(std::chrono::steady_clock::now()) {}
  void update(int done, int total, bool force = false) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? done / seconds : 0.0;
    const double eta = rate > 0 ? (total - done) / rate : 0.0;
    std::fprintf(stderr, "\r%d/%d molecules, %.1f/s, ETA %.0f s   ", done, total, rate, eta);
    std::fflush(stderr);
    shown_ = true;
  }
  /// Ends the progress line before other output: erased on a terminal,
  /// finished with a line end elsewhere (a log keeps the last state).
  void clear() {
    if (shown_) std::fputs(::isatty(STDERR_FILENO) ? "\r\033[K" : "\n", stderr);
    shown_ = false;
  }

 private:
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
};

void print_messages(const InputRecord& record, const std::string& messages) {
  std::size_t start = 0;
  while (start < messages.size()) {
    std::size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    const std::string line = messages.substr(start, end - start);
    if (!line.empty()) std::fprintf(stderr, "record %d: %s\n", record.number, line.c_str());
    start = end + 1;
  }
}

/// Hands a --dask run over to the Python package dravin, whose module
/// dravin.dask drives the cluster: this process is replaced by the configured
/// interpreter, given its words as an argument vector (no shell reads them,
/// so no input name or option value can change the command). The staged
/// package of this build tree is put first on the module path when it exists.
/// Returns only when the interpreter cannot be started.
int hand_over_to_dask(const Options& options) {
  std::vector<std::string> words = {DRAVIN_PYTHON,   "-m",         "dravin.dask",
                                    "--scheduler",   options.dask, "--command",
                                    options.command, "--output",   options.output};
  if (options.partitionSize > 0) {
    words.insert(words.end(), {"--partition-size", std::to_string(options.partitionSize)});
  }
  if (!options.errors.empty()) words.insert(words.end(), {"--errors", options.errors});
  if (options.timeoutMs > 0) {
    words.insert(words.end(), {"--timeout-ms", std::to_string(options.timeoutMs)});
  }
  if (options.jobs > 0) words.insert(words.end(), {"--workers", std::to_string(options.jobs)});
  if (options.verbosity == 0) words.emplace_back("--quiet");
  for (const std::string& word : options.commandArgs) words.push_back("--arg=" + word);
  words.emplace_back("--");
  for (const InputSource& input : options.inputs) words.push_back(input.value);

  const std::string stage = DRAVIN_BUILD_PYTHON_PATH;
  struct stat st {};
  if (::stat((stage + "/dravin/__init__.py").c_str(), &st) == 0) {
    const char* old = std::getenv("PYTHONPATH");
    const std::string path = old != nullptr && *old != '\0' ? stage + ":" + old : stage;
    ::setenv("PYTHONPATH", path.c_str(), 1);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(argv[0], argv.data());
  std::fprintf(stderr, "dravin: cannot start %s for --dask: %s\n", argv[0], std::strerror(errno));
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::array<bool, 3> closed = reserve_standard_descriptors();
  // $DRAVIN_PLUGIN names a libdravin to load instead of the linked one; a
  // statically linked executable cannot load one (its host framework is its
  // own copy, where a loaded library would register nothing).
  const char* plugin = std::getenv("DRAVIN_PLUGIN");
  const bool load_plugin = plugin != nullptr && *plugin != '\0';
#ifdef DRAVIN_STATIC_CLI
  if (load_plugin) {
    std::fprintf(stderr,
                 "dravin: DRAVIN_PLUGIN ignored: this dravin is linked statically with its own "
                 "libdravin\n");
  }
  useLinkedPlugin(kLinkedPlugin);
#else
  if (load_plugin) {
    usePluginLibrary();
  } else {
    useLinkedPlugin(kLinkedPlugin);
  }
#endif
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "dravin: %s\nTry 'dravin --help'.\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(helpText().c_str(), stdout);
    return kExitConverted;
  }
  if (options.version) {
    std::fputs(versionText().c_str(), stdout);
    return kExitConverted;
  }
  if (!options.dask.empty()) return hand_over_to_dask(options);

  Command command;
  bool usage = false;
  if (!setUpCommand(options, command, error, usage)) {
    // Nothing can be converted without the command's set-up.
    std::fprintf(stderr, "dravin: %s\n", error.c_str());
    return kExitUsage;
  }

  // Every output is checked before any is opened (and truncated): a bad
  // --errors path must not cost the results of an earlier run.
  const bool pictures = command.format == Format::Svg;
  if (options.output == "-" && closed[1]) {
    return usage_error("standard output is closed; give an output file with -o");
  }
  if (options.output != "-" && !pictures && !check_writable(options.output, error)) {
    return usage_error(error);
  }
  if (!options.errors.empty() && !check_writable(options.errors, error)) return usage_error(error);

  std::vector<InputRecord> records;
  if (!readInputs(options.inputs, std::cin, records, error)) return usage_error(error);
  *command.recordCount = static_cast<int>(records.size());

  OutputWriter output;
  if (!output.open(options.output, command.format, static_cast<int>(records.size()), command.header,
                   error)) {
    return usage_error(error);
  }
  if (options.grid > 0) {
    if (command.format != Format::Svg) {
      return usage_error(
          "option --grid draws SVG pictures: give an output ending in .svg or -f svg");
    }
    output.setGrid(options.grid);
  }
  ErrorLog errors;
  if (!options.errors.empty() && !errors.open(options.errors, error)) return usage_error(error);

  const bool show_progress =
      options.progress == 1 ||
      (options.progress < 0 && options.verbosity > 0 && ::isatty(STDERR_FILENO));
  Progress progress(show_progress);
  int converted = 0;
  int failed = 0;
  bool write_failed = false;
  const auto start = std::chrono::steady_clock::now();

  BatchOptions batch;
  batch.jobs = options.jobs > 0 ? options.jobs
                                : static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  batch.timeoutMs = options.timeoutMs > 0     ? options.timeoutMs
                    : options.command == "3d" ? kDefaultTimeout3dMs
                                              : 0;
  // Once the output cannot be written, nothing more can come of the run.
  batch.stop = [&write_failed] { return write_failed; };
  runBatch(
      records, command.task, batch,
      [&](const InputRecord& record, const Outcome& outcome) {
        // Notes (a cut enumeration) show at the normal verbosity too.
        const bool note = outcome.messages.compare(0, 5, "NOTE ") == 0;
        if ((options.verbosity >= 2 || (note && options.verbosity > 0)) &&
            !outcome.messages.empty()) {
          progress.clear();
          print_messages(record, outcome.messages);
        }
        if (outcome.ok) {
          ++converted;
        } else {
          ++failed;
          errors.add(record, outcome.error);
          if (options.verbosity > 0) {
            progress.clear();
            std::fprintf(stderr, "dravin: record %d%s%s (%s): %s\n", record.number,
                         record.name.empty() ? "" : " ", record.name.c_str(), record.source.c_str(),
                         outcome.error.c_str());
          }
        }
        // A failed record still writes what its command gives for failures
        // (inspect writes a line saying why); the others write nothing.
        if (!outcome.payload.empty() && !write_failed) {
          std::string why;
          if (!output.write(record, outcome.payload, why)) {
            write_failed = true;
            progress.clear();
            std::fprintf(stderr, "dravin: %s\n", why.c_str());
          }
        }
      },
      [&](int done, int total) { progress.update(done, total, done == total); });
  progress.clear();

  std::string why;
  if (!output.close(why) || write_failed) {
    if (!why.empty()) std::fprintf(stderr, "dravin: %s\n", why.c_str());
    return kExitUsage;
  }
  if (!errors.close(why)) std::fprintf(stderr, "dravin: %s\n", why.c_str());

  if (options.verbosity > 0) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "dravin %s: %d converted, %d failed, %.2f s, %.1f molecules/s\n",
                 options.command.c_str(), converted, failed, seconds,
                 seconds > 0 ? (converted + failed) / seconds : 0.0);
  }
  return failed > 0 ? kExitSomeFailed : kExitConverted;
}
