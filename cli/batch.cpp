// Forked worker processes with length-prefixed messages over pipes: the
// parent hands out chunks of records in input order, each worker answers
// record by record, and the parent watches each worker's clock and replaces
// a worker that dies or overruns.
#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

#include "cli/batch_messages.h"

namespace Dravin::Cli {

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Ending the workers with the parent. A worker asks the kernel to kill it
// when the parent dies (whatever kills the parent, SIGKILL included); the
// parent, on SIGTERM, SIGINT or SIGHUP, kills its workers itself before it
// ends the way the signal would have ended it.

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

/// Process ids of the running workers (0: empty slot), read by the signal
/// handler; written only by the parent's main flow.
volatile std::sig_atomic_t* worker_pids = nullptr;
volatile std::sig_atomic_t worker_slots = 0;

extern "C" void end_workers_and_die(int sig) {
  for (std::sig_atomic_t k = 0; k < worker_slots; ++k) {
    if (worker_pids[k] > 0) ::kill(static_cast<pid_t>(worker_pids[k]), SIGKILL);
  }
  // Ends this process as the signal would have (the signal is blocked in
  // its handler and arrives on return).
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

/// Installs end_workers_and_die for the stop signals while a batch runs; a
/// signal the caller ignores (nohup) stays ignored. Restores on destruction.
class StopSignalGuard {
 public:
  explicit StopSignalGuard(int slots) : pids_(static_cast<std::size_t>(slots), 0) {
    worker_pids = pids_.data();
    worker_slots = slots;
    for (std::size_t k = 0; k < std::size(kStopSignals); ++k) {
      struct sigaction now {};
      now.sa_handler = end_workers_and_die;
      sigemptyset(&now.sa_mask);
      installed_[k] = ::sigaction(kStopSignals[k], nullptr, &previous_[k]) == 0 &&
                      previous_[k].sa_handler != SIG_IGN &&
                      ::sigaction(kStopSignals[k], &now, nullptr) == 0;
    }
  }
  ~StopSignalGuard() {
    for (std::size_t k = 0; k < std::size(kStopSignals); ++k) {
      if (installed_[k]) ::sigaction(kStopSignals[k], &previous_[k], nullptr);
    }
    worker_slots = 0;
    worker_pids = nullptr;
  }
  StopSignalGuard(const StopSignalGuard&) = delete;
  StopSignalGuard& operator=(const StopSignalGuard&) = delete;

  /// Records the process id of worker `slot` (0 when it is gone).
  void set(std::size_t slot, pid_t pid) { pids_[slot] = pid; }

 private:
  std::vector<std::sig_atomic_t> pids_;
  struct sigaction previous_[std::size(kStopSignals)]{};
  bool installed_[std::size(kStopSignals)] = {};
};

// ---------------------------------------------------------------------------
// Workers.

struct Worker {
  pid_t pid = -1;
  int to = -1;          ///< parent writes chunks of record indices here
  int from = -1;        ///< parent reads outcomes here (non-blocking)
  bool broken = false;  ///< a write failed: the process is gone, its answers still drain
  /// Records sent and not yet answered, in input order; the front one is the
  /// record being converted.
  std::deque<int> queue;
  Clock::time_point started;  ///< when the front record began
  std::string buffer;         ///< bytes of outcomes read so far
};

[[noreturn]] void worker_main(int in_fd, int out_fd, const std::vector<InputRecord>& records,
                              const RecordTask& task) {
  // Output belongs to the parent: whatever a library prints on standard
  // output must not interleave with it.
  const int devnull = ::open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    ::dup2(devnull, STDOUT_FILENO);
    ::close(devnull);
  }
  std::string body;
  std::vector<int> chunk;
  while (read_frame(in_fd, body)) {
    if (!decode_chunk(body, chunk)) ::_exit(4);
    // Each outcome goes back as soon as it is known, so that the parent
    // always knows which record of the chunk is in hand.
    for (int index : chunk) {
      Outcome outcome;
      if (index < 0 || static_cast<std::size_t>(index) >= records.size()) {
        outcome.error = "internal error: damaged record message";
      } else {
        const InputRecord& record = records[static_cast<std::size_t>(index)];
        applyFaultHook(record);
        try {
          outcome = task(record);
        } catch (const std::exception& e) {
          outcome = Outcome{};
          outcome.error = std::string("internal error: ") + e.what();
        } catch (...) {
          outcome = Outcome{};
          outcome.error = "internal error: unknown exception";
        }
      }
      if (!write_frame(out_fd, encode_outcome(index, outcome))) ::_exit(3);
    }
  }
  ::_exit(0);
}

class Pool {
 public:
  Pool(const std::vector<InputRecord>& records, const RecordTask& task, StopSignalGuard& guard)
      : records_(records), task_(task), guard_(guard) {}

  /// Starts a worker; false when the system refuses a pipe or a process.
  bool spawn(Worker& w) {
    int down[2], up[2];
    if (::pipe(down) != 0) return false;
    if (::pipe(up) != 0) {
      ::close(down[0]);
      ::close(down[1]);
      return false;
    }
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      for (int fd : {down[0], down[1], up[0], up[1]}) ::close(fd);
      return false;
    }
    if (pid == 0) {
      // The worker ends with its parent: the kernel kills it when the parent
      // dies, and a parent that died before this request is seen here.
      for (int sig : kStopSignals) ::signal(sig, SIG_DFL);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(5);
      // The child keeps only its own two ends: an inherited end of another
      // worker's pipe would hide that worker's exit from the parent.
      for (const Worker& other : workers_) {
        if (other.to >= 0) ::close(other.to);
        if (other.from >= 0) ::close(other.from);
      }
      ::close(down[1]);
      ::close(up[0]);
      worker_main(down[0], up[1], records_, task_);
    }
    ::close(down[0]);
    ::close(up[1]);
    guard_.set(slot_of(w), pid);
    w.pid = pid;
    w.to = down[1];
    w.from = up[0];
    w.broken = false;
    w.queue.clear();
    w.buffer.clear();
    ::fcntl(w.from, F_SETFL, ::fcntl(w.from, F_GETFL) | O_NONBLOCK);
    return true;
  }

  /// Closes the pipes and collects the process; `kill_first` ends it first.
  /// Returns the wait status. The caller settles the worker's queue.
  int retire(Worker& w, bool kill_first) {
    if (kill_first) ::kill(w.pid, SIGKILL);
    guard_.set(slot_of(w), 0);
    if (w.to >= 0) ::close(w.to);
    if (w.from >= 0) ::close(w.from);
    w.to = w.from = -1;
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    w.broken = false;
    w.buffer.clear();
    return status;
  }

  std::vector<Worker> workers_;

 private:
  std::size_t slot_of(const Worker& w) const {
    return static_cast<std::size_t>(&w - workers_.data());
  }

  const std::vector<InputRecord>& records_;
  const RecordTask& task_;
  StopSignalGuard& guard_;
};

std::string death_reason(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* what = ::strsignal(sig);
    return "worker crashed (signal " + std::to_string(sig) + ": " + (what ? what : "unknown") + ")";
  }
  if (WIFEXITED(status)) {
    return "worker crashed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return "worker crashed";
}

}  // namespace

void applyFaultHook(const InputRecord& record) {
  const char* faults = std::getenv("DRAVIN_CLI_FAULT");
  if (faults == nullptr || record.name.empty()) return;
  const std::string all(faults);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    const std::size_t colon = item.find(':');
    if (colon != std::string::npos && item.substr(colon + 1) == record.name) {
      const std::string what = item.substr(0, colon);
      if (what == "crash") std::abort();
      if (what == "hang") {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
    start = end + 1;
  }
}

namespace {

/// One run of runBatch: the parent's bookkeeping and the steps of its loop.
class Scheduler {
 public:
  Scheduler(const std::vector<InputRecord>& records, const RecordTask& task,
            const BatchOptions& options, const OutcomeSink& sink, const ProgressHook& progress)
      : records_(records),
        options_(options),
        sink_(sink),
        progress_(progress),
        total_(static_cast<int>(records.size())),
        jobs_(std::max(1, std::min(options.jobs, total_))),
        guard_(jobs_),
        pool_(records, task, guard_),
        results_(static_cast<std::size_t>(total_)) {
    pool_.workers_.resize(static_cast<std::size_t>(jobs_));
    for (int i = 0; i < total_; ++i) todo_.push_back(i);
  }

  void run() {
    bool stopped = false;
    while (next_emit_ < total_) {
      hand_out_chunks();
      fail_without_workers();
      std::vector<pollfd> fds;
      std::vector<Worker*> polled;
      if (!wait_for_workers(fds, polled)) break;
      for (std::size_t k = 0; k < polled.size(); ++k) {
        if (fds[k].revents != 0) drain(*polled[k]);
      }
      enforce_time_limit();
      emit_in_order();
      if (progress_) progress_(done_, total_);
      if (options_.stop && options_.stop()) {
        stopped = true;
        break;
      }
    }
    // Workers of a run that stops early are busy with records nobody wants.
    for (Worker& w : pool_.workers_) {
      if (w.pid > 0) pool_.retire(w, stopped);
    }
  }

 private:
  void settle(int index, Outcome outcome) {
    results_[static_cast<std::size_t>(index)] = std::move(outcome);
    ++done_;
  }

  void fail(int index, const std::string& reason) {
    Outcome o;
    o.error = reason;
    settle(index, std::move(o));
  }

  // A worker is lost: its record in hand fails with `reason` (empty: the
  // cause of its death), the records queued behind it go to a fresh worker.
  void lose(Worker& w, bool kill_first, const std::string& reason) {
    const int status = pool_.retire(w, kill_first);
    if (w.queue.empty()) return;
    fail(w.queue.front(), reason.empty() ? death_reason(status) : reason);
    w.queue.pop_front();
    todo_.insert(todo_.begin(), w.queue.begin(), w.queue.end());
    w.queue.clear();
  }

  // Workers start lazily; one the system refuses leaves its slot empty.
  bool ensure_running(Worker& w) { return w.pid > 0 || pool_.spawn(w); }

  // Hands out chunks in input order. A chunk is a quarter of each worker's
  // share of what is left, at most kMaxChunk: large enough that the worker
  // rarely waits for the parent, small enough that the last records still
  // spread over every worker. The next chunk goes out while half of the
  // previous one is still queued, so a worker never stands idle between
  // chunks.
  void hand_out_chunks() {
    constexpr int kMaxChunk = 32;
    for (Worker& w : pool_.workers_) {
      if (todo_.empty()) break;
      const int chunk = std::clamp(static_cast<int>(todo_.size()) / (jobs_ * 4), 1, kMaxChunk);
      if (w.broken || static_cast<int>(w.queue.size()) > chunk / 2) continue;
      if (!ensure_running(w)) continue;
      std::vector<int> batch;
      while (static_cast<int>(batch.size()) < chunk && !todo_.empty()) {
        batch.push_back(todo_.front());
        todo_.pop_front();
      }
      if (write_frame(w.to, encode_chunk(batch))) {
        if (w.queue.empty()) w.started = Clock::now();
        w.queue.insert(w.queue.end(), batch.begin(), batch.end());
      } else {
        // The process is gone: the chunk waits for its successor, and the
        // answers still in its pipe are read before it is replaced.
        todo_.insert(todo_.begin(), batch.begin(), batch.end());
        w.broken = true;
      }
    }
  }

  // When no worker could be started at all, the remaining records fail.
  void fail_without_workers() {
    bool any_running = false;
    for (const Worker& w : pool_.workers_) any_running = any_running || w.pid > 0;
    if (any_running) return;
    while (!todo_.empty()) {
      fail(todo_.front(), "cannot start a worker process");
      todo_.pop_front();
    }
  }

  // Waits for an outcome, a death or the nearest deadline; fills `fds` and
  // `polled` with the running workers. False when polling fails.
  bool wait_for_workers(std::vector<pollfd>& fds, std::vector<Worker*>& polled) {
    int wait_ms = progress_ ? 250 : -1;
    const auto now = Clock::now();
    for (Worker& w : pool_.workers_) {
      if (w.pid <= 0) continue;
      fds.push_back(pollfd{w.from, POLLIN, 0});
      polled.push_back(&w);
      if (options_.timeoutMs > 0 && !w.queue.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              w.started + std::chrono::milliseconds(options_.timeoutMs) - now)
                              .count();
        const int ms = static_cast<int>(std::max<long long>(0, left)) + 1;
        wait_ms = wait_ms < 0 ? ms : std::min(wait_ms, ms);
      }
    }
    if (!fds.empty()) {
      const int ready = ::poll(fds.data(), fds.size(), wait_ms);
      if (ready < 0 && errno != EINTR) return false;
    }
    return true;
  }

  // Reads what worker w has written; every complete outcome answers the
  // front record of its queue. A closed pipe means the worker is gone.
  void drain(Worker& w) {
    bool dead = false;
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(w.from, chunk, sizeof chunk);
      if (n > 0) {
        w.buffer.append(chunk, static_cast<std::size_t>(n));
        // A short read emptied the pipe: what comes later (more answers or
        // the end of the worker) wakes the next poll, so no read is spent
        // here only to be told that nothing more is there.
        if (static_cast<std::size_t>(n) < sizeof chunk) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      dead = true;  // end of file or a read error: the worker is gone
      break;
    }
    std::size_t pos = 0;
    while (!w.queue.empty()) {
      std::uint32_t n = 0;
      const std::size_t frame = complete_frame(w.buffer, pos, &n);
      if (frame == 0) break;
      int index = -1;
      Outcome o;
      if (!decode_outcome(w.buffer.substr(pos + 4, n), index, o) || index != w.queue.front()) {
        o = Outcome{};
        o.error = "internal error: damaged outcome message";
      }
      pos += frame;
      settle(w.queue.front(), std::move(o));
      w.queue.pop_front();
      w.started = Clock::now();
    }
    w.buffer.erase(0, pos);
    if (dead) lose(w, false, "");
  }

  // Kills and replaces every worker whose record in hand has overrun.
  void enforce_time_limit() {
    if (options_.timeoutMs <= 0) return;
    const auto later = Clock::now();
    for (Worker& w : pool_.workers_) {
      if (w.pid <= 0 || w.queue.empty()) continue;
      if (later - w.started <= std::chrono::milliseconds(options_.timeoutMs)) continue;
      lose(w, true, "timed out after " + std::to_string(options_.timeoutMs) + " ms");
    }
  }

  // Passes the finished records at the front of the input to the sink.
  void emit_in_order() {
    while (next_emit_ < total_ && results_[static_cast<std::size_t>(next_emit_)]) {
      sink_(records_[static_cast<std::size_t>(next_emit_)],
            *results_[static_cast<std::size_t>(next_emit_)]);
      results_[static_cast<std::size_t>(next_emit_)].reset();
      ++next_emit_;
    }
  }

  const std::vector<InputRecord>& records_;
  const BatchOptions& options_;
  const OutcomeSink& sink_;
  const ProgressHook& progress_;
  const int total_;
  const int jobs_;
  StopSignalGuard guard_;
  Pool pool_;
  std::vector<std::optional<Outcome>> results_;
  // Records not yet handed out, in input order; those a lost worker never
  // started come back to the front.
  std::deque<int> todo_;
  int next_emit_ = 0;
  int done_ = 0;
};

}  // namespace

void runBatch(const std::vector<InputRecord>& records, const RecordTask& task,
              const BatchOptions& options, const OutcomeSink& sink, const ProgressHook& progress) {
  if (records.empty()) return;
  // A worker that dies makes our next write to it fail with EPIPE, which is
  // handled, instead of ending the front end.
  ::signal(SIGPIPE, SIG_IGN);
  Scheduler(records, task, options, sink, progress).run();
}

}  // namespace Dravin::Cli
