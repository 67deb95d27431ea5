// Forked worker processes with length-prefixed messages over pipes: the
// parent hands out chunks of records in input order, each worker sends its
// outcomes per chunk and posts the record in hand on a board shared with the
// parent, and the parent watches that record's clock and replaces a worker
// that dies or overruns.
#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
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

// A worker collects its outcomes and sends them together, at the end of each
// chunk or once kFlushInterval has passed since it last sent (a slow record
// sends what came before it as soon as it is done): one write per chunk
// instead of one per record, and the parent wakes as rarely. What a worker
// holds unsent dies with it; to tell the record in hand from those, every
// worker posts the record it is converting, and since when, on a board it
// shares with the parent.
constexpr auto kFlushInterval = std::chrono::milliseconds(20);
constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

/// One worker's entry on the shared board: the record in hand (-1 between
/// records) and the steady-clock time its conversion began. The worker
/// writes `since` only while `index` is -1, so a reader that sees the same
/// index before and after reading `since` has that record's start.
struct InHand {
  std::atomic<int> index{-1};
  std::atomic<std::int64_t> since{0};
};
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free,
              "the board is shared between processes and must not hide a lock");

std::int64_t now_ticks() {
  return Clock::now().time_since_epoch().count();
}

/// One frame waiting to go down a worker's pipe, and how many records it
/// hands over.
struct Outgoing {
  std::string frame;
  std::size_t written = 0;
  int records = 0;
};

struct Worker {
  pid_t pid = -1;
  int to = -1;          ///< parent writes chunks here (non-blocking)
  int from = -1;        ///< parent reads outcomes here (non-blocking)
  bool broken = false;  ///< a write failed: the process is gone, its answers still drain
  /// Records sent and not yet answered, in input order; the worker may hold
  /// the outcomes of several before the one in hand.
  std::deque<int> queue;
  /// Records of `queue` whose chunk has wholly reached the pipe: a worker
  /// lost before it had its first record cannot have failed on it.
  int delivered = 0;
  std::deque<Outgoing> outbox;  ///< chunks not yet wholly written, in order
  std::string buffer;           ///< bytes of outcomes read so far
};

/// Moves `fd` to a number of at least `floor`, closing the old one.
int move_fd_above(int fd, int floor) {
  const int moved = ::fcntl(fd, F_DUPFD, floor);
  if (moved < 0) ::_exit(6);
  ::close(fd);
  return moved;
}

/// In a worker of a pool: keeps only standard input, output and error and
/// the two pipe ends, which become descriptors 3 (chunks in) and 4
/// (outcomes out). The caller's sockets and files stay the caller's.
void keep_only_pipes(int& in_fd, int& out_fd) {
  in_fd = move_fd_above(in_fd, 5);
  out_fd = move_fd_above(out_fd, 5);
  if (::dup2(in_fd, 3) < 0 || ::dup2(out_fd, 4) < 0) ::_exit(6);
  in_fd = 3;
  out_fd = 4;
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 5u, ~0u, 0u) == 0) return;
#endif
  struct rlimit limit {};
  long last = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    last = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
  for (long fd = 5; fd < last; ++fd) ::close(static_cast<int>(fd));
}

/// Converts one record in a worker; never throws.
Outcome convert_one(const InputRecord& record, const RecordTask& task) {
  applyFaultHook(record);
  try {
    return task(record);
  } catch (const std::exception& e) {
    Outcome outcome;
    outcome.error = std::string("internal error: ") + e.what();
    return outcome;
  } catch (...) {
    Outcome outcome;
    outcome.error = "internal error: unknown exception";
    return outcome;
  }
}

/// A worker's life: reads chunks until its pipe closes, posts each record
/// it takes on the board and sends its outcomes per chunk. `records` is
/// null for a pool's worker, whose chunks carry the records themselves.
[[noreturn]] void worker_main(int in_fd, int out_fd, InHand& in_hand,
                              const std::vector<InputRecord>* records, const RecordTask& task) {
  // Output belongs to the parent: whatever a library prints on standard
  // output must not interleave with it.
  const int devnull = ::open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    ::dup2(devnull, STDOUT_FILENO);
    ::close(devnull);
  }
  std::string body;
  std::vector<int> chunk;
  std::vector<InputRecord> carried;
  std::string unsent;
  auto last_sent = Clock::now();
  const auto send = [&] {
    if (!write_frames(out_fd, unsent)) ::_exit(3);
    unsent.clear();
    last_sent = Clock::now();
  };
  while (read_frame(in_fd, body)) {
    const bool decoded =
        records ? decode_chunk(body, chunk) : decode_record_chunk(body, chunk, carried);
    if (!decoded) ::_exit(4);
    for (std::size_t k = 0; k < chunk.size(); ++k) {
      const int index = chunk[k];
      in_hand.since = now_ticks();
      in_hand.index = index;
      Outcome outcome;
      if (!records) {
        outcome = convert_one(carried[k], task);
      } else if (index < 0 || static_cast<std::size_t>(index) >= records->size()) {
        outcome.error = "internal error: damaged record message";
      } else {
        outcome = convert_one((*records)[static_cast<std::size_t>(index)], task);
      }
      in_hand.index = -1;
      append_frame(unsent, encode_outcome(index, outcome));
      if (unsent.size() >= kFlushBytes || Clock::now() - last_sent >= kFlushInterval) send();
    }
    if (!unsent.empty()) send();
  }
  ::_exit(0);
}

/// The worker processes of runBatch (records inherited at the fork) or of a
/// WorkerPool (records sent down the pipe).
class Pool {
 public:
  Pool(const RecordTask& task, int slots, bool send_records)
      : task_(task), send_records_(send_records), owner_(::getpid()) {
    workers_.resize(static_cast<std::size_t>(std::max(1, slots)));
    pids_.assign(workers_.size(), 0);
    map_board();
  }
  ~Pool() { unmap_board(); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /// The records and stop-signal guard of the run under way (null: none).
  void bind(const std::vector<InputRecord>* records, StopSignalGuard* guard) {
    records_ = records;
    guard_ = guard;
    if (guard_) {
      for (const Worker& w : workers_) guard_->set(slot_of(w), w.pid > 0 ? w.pid : 0);
    }
  }

  bool sends_records() const { return send_records_; }

  /// True in the process that forked the workers; false in a copy made by a
  /// fork of that process, whose workers are not its children.
  bool owned() const { return ::getpid() == owner_; }

  /// Forgets workers inherited through a fork of the owner (their pipe ends
  /// are closed here, the processes are not touched) and becomes this
  /// process's pool.
  void adopt() {
    for (Worker& w : workers_) {
      if (w.to >= 0) ::close(w.to);
      if (w.from >= 0) ::close(w.from);
      w = Worker{};
      set_pid(w, 0);
    }
    owner_ = ::getpid();
    // The inherited board is still shared with the owner's workers.
    unmap_board();
    map_board();
  }

  /// Process ids of the running workers; may be called from any thread,
  /// also while a run goes on in another.
  std::vector<int> pids() const {
    std::lock_guard<std::mutex> lock(pid_mutex_);
    std::vector<int> out;
    if (::getpid() != owner_) return out;
    for (const pid_t pid : pids_) {
      if (pid > 0) out.push_back(static_cast<int>(pid));
    }
    return out;
  }

  /// Starts a worker; false when the system refuses a pipe, a process or the
  /// shared board.
  bool spawn(Worker& w) {
    if (board_ == nullptr) return false;
    InHand& in_hand = board_[slot_of(w)];
    in_hand.index = -1;
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return false;
    if (::pipe2(up, O_CLOEXEC) != 0) {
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
      ::close(down[1]);
      ::close(up[0]);
      int in_fd = down[0];
      int out_fd = up[1];
      if (send_records_) {
        keep_only_pipes(in_fd, out_fd);
      } else {
        // The child keeps only its own two ends: an inherited end of another
        // worker's pipe would hide that worker's exit from the parent.
        for (const Worker& other : workers_) {
          if (other.to >= 0) ::close(other.to);
          if (other.from >= 0) ::close(other.from);
        }
      }
      worker_main(in_fd, out_fd, in_hand, send_records_ ? nullptr : records_, task_);
    }
    ::close(down[0]);
    ::close(up[1]);
    if (guard_) guard_->set(slot_of(w), pid);
    set_pid(w, pid);
    w = Worker{};
    w.pid = pid;
    w.to = down[1];
    w.from = up[0];
    ::fcntl(w.from, F_SETFL, ::fcntl(w.from, F_GETFL) | O_NONBLOCK);
    ::fcntl(w.to, F_SETFL, ::fcntl(w.to, F_GETFL) | O_NONBLOCK);
    return true;
  }

  /// Closes the pipes and collects the process; `kill_first` ends it first.
  /// Returns the wait status. The caller settles the worker's queue.
  int retire(Worker& w, bool kill_first) {
    if (kill_first) ::kill(w.pid, SIGKILL);
    if (guard_) guard_->set(slot_of(w), 0);
    set_pid(w, 0);
    if (w.to >= 0) ::close(w.to);
    if (w.from >= 0) ::close(w.from);
    w.to = w.from = -1;
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    w.broken = false;
    w.delivered = 0;
    w.outbox.clear();
    w.buffer.clear();
    return status;
  }

  /// The record worker `w` is converting and the steady-clock ticks since
  /// when; false between records (or when the worker moved on while the
  /// board was read).
  bool in_hand(const Worker& w, int& index, std::int64_t& since) const {
    const InHand& entry = board_[slot_of(w)];
    index = entry.index;
    since = entry.since;
    return index >= 0 && entry.index == index;
  }

  std::vector<Worker> workers_;

 private:
  void map_board() {
    void* shared = ::mmap(nullptr, workers_.size() * sizeof(InHand), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    board_ = static_cast<InHand*>(shared);
    for (std::size_t k = 0; k < workers_.size(); ++k) new (&board_[k]) InHand();
  }
  void unmap_board() {
    if (board_ != nullptr) ::munmap(board_, workers_.size() * sizeof(InHand));
    board_ = nullptr;
  }

  std::size_t slot_of(const Worker& w) const {
    return static_cast<std::size_t>(&w - workers_.data());
  }

  void set_pid(const Worker& w, pid_t pid) {
    std::lock_guard<std::mutex> lock(pid_mutex_);
    pids_[slot_of(w)] = pid;
  }

  const RecordTask& task_;
  const bool send_records_;
  pid_t owner_;
  mutable std::mutex pid_mutex_;
  std::vector<pid_t> pids_;  ///< copy of the workers' ids for pids()
  const std::vector<InputRecord>* records_ = nullptr;
  StopSignalGuard* guard_ = nullptr;
  InHand* board_ = nullptr;  ///< one entry per slot, shared with the workers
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

/// One run over a pool: the parent's bookkeeping and the steps of its loop.
class Scheduler {
 public:
  Scheduler(const std::vector<InputRecord>& records, const BatchOptions& options,
            const OutcomeSink& sink, const ProgressHook& progress, Pool& pool)
      : records_(records),
        options_(options),
        sink_(sink),
        progress_(progress),
        total_(static_cast<int>(records.size())),
        jobs_(std::max(1, std::min(static_cast<int>(pool.workers_.size()), total_))),
        guard_(static_cast<int>(pool.workers_.size())),
        pool_(pool) {
    pool_.bind(&records_, &guard_);
    for (int i = 0; i < total_; ++i) todo_.push_back(i);
  }
  ~Scheduler() { pool_.bind(nullptr, nullptr); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  /// Runs every record; `keep_workers` leaves the workers running for the
  /// next run (unless the run stopped early: those are busy with records
  /// nobody wants and are killed).
  void run(bool keep_workers) {
    bool stopped = false;
    while (next_emit_ < total_) {
      hand_out_chunks();
      fail_without_workers();
      std::vector<pollfd> fds;
      std::vector<Worker*> polled;
      if (!wait_for_workers(fds, polled)) break;
      for (std::size_t k = 0; k < polled.size(); ++k) {
        const short out = fds[2 * k].revents;
        const short in = fds[2 * k + 1].revents;
        if (out != 0 && polled[k]->to >= 0) flush(*polled[k]);
        if (in != 0 && polled[k]->pid > 0) drain(*polled[k]);
      }
      enforce_time_limit();
      emit_in_order();
      if (progress_) progress_(done_, total_);
      if (options_.stop && options_.stop()) {
        stopped = true;
        break;
      }
    }
    if (keep_workers && !stopped && next_emit_ == total_) return;
    for (Worker& w : pool_.workers_) {
      if (w.pid > 0) pool_.retire(w, stopped || next_emit_ < total_);
    }
  }

 private:
  void settle(int index, Outcome outcome) {
    const std::size_t slot = static_cast<std::size_t>(index - next_emit_);
    if (waiting_.size() <= slot) waiting_.resize(slot + 1);
    waiting_[slot] = std::move(outcome);
    ++done_;
  }

  void fail(int index, const std::string& reason) {
    Outcome o;
    o.error = reason;
    settle(index, std::move(o));
  }

  // A worker is lost: its record in hand fails with `reason` (empty: the
  // cause of its death); the records before it, whose outcomes died unsent
  // with the worker, and those queued behind it go to a fresh worker. A
  // worker lost between records blames the first record it had not
  // answered; one that never received a record (it died while idle, between
  // two runs of a pool) fails none.
  void lose(Worker& w, bool kill_first, const std::string& reason) {
    const int delivered = w.delivered;
    const int status = pool_.retire(w, kill_first);
    if (w.queue.empty()) return;
    if (delivered > 0) {
      int index = -1;
      std::int64_t since = 0;
      const auto received =
          w.queue.begin() + std::min<std::ptrdiff_t>(delivered, std::ssize(w.queue));
      auto blamed =
          pool_.in_hand(w, index, since) ? std::find(w.queue.begin(), received, index) : received;
      if (blamed == received) blamed = w.queue.begin();
      fail(*blamed, reason.empty() ? death_reason(status) : reason);
      w.queue.erase(blamed);
    }
    todo_.insert(todo_.begin(), w.queue.begin(), w.queue.end());
    w.queue.clear();
  }

  // Workers start lazily; one the system refuses leaves its slot empty.
  bool ensure_running(Worker& w) { return w.pid > 0 || pool_.spawn(w); }

  // Writes what the pipe of w takes of its waiting chunks without blocking:
  // a worker busy writing its outcomes must never wait for a parent that is
  // itself stuck writing the next chunk. A failed write marks the process
  // gone; its answers still drain before it is replaced.
  void flush(Worker& w) {
    while (!w.outbox.empty()) {
      Outgoing& next = w.outbox.front();
      const ssize_t n =
          ::write(w.to, next.frame.data() + next.written, next.frame.size() - next.written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0) {
        w.broken = true;
        w.outbox.clear();
        return;
      }
      next.written += static_cast<std::size_t>(n);
      if (next.written == next.frame.size()) {
        w.delivered += next.records;
        w.outbox.pop_front();
      }
    }
  }

  // Hands out chunks in input order. A chunk is a quarter of each worker's
  // share of what is left, at most kMaxChunk: large enough that the worker
  // rarely waits for the parent, small enough that the last records still
  // spread over every worker. A worker answers a chunk as a whole, so the
  // next chunk goes out while the previous one is still queued: the worker
  // starts on it at once instead of waiting while the parent writes the
  // outcomes just received.
  void hand_out_chunks() {
    constexpr int kMaxChunk = 32;
    for (int slot = 0; slot < jobs_; ++slot) {
      Worker& w = pool_.workers_[static_cast<std::size_t>(slot)];
      if (todo_.empty()) break;
      const int chunk = std::clamp(static_cast<int>(todo_.size()) / (jobs_ * 4), 1, kMaxChunk);
      if (w.broken || static_cast<int>(w.queue.size()) > chunk) continue;
      if (!ensure_running(w)) continue;
      std::vector<int> batch;
      while (static_cast<int>(batch.size()) < chunk && !todo_.empty()) {
        batch.push_back(todo_.front());
        todo_.pop_front();
      }
      Outgoing out;
      std::string body =
          pool_.sends_records() ? encode_record_chunk(batch, records_) : encode_chunk(batch);
      put_u32(out.frame, static_cast<std::uint32_t>(body.size()));
      out.frame += body;
      out.records = static_cast<int>(batch.size());
      w.queue.insert(w.queue.end(), batch.begin(), batch.end());
      w.outbox.push_back(std::move(out));
      flush(w);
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

  // Waits for an outcome, a death, room in a pipe with chunks waiting or
  // the nearest deadline; fills `fds` (two per worker: its chunk pipe, then
  // its outcome pipe) and `polled` with the running workers. False when
  // polling fails.
  bool wait_for_workers(std::vector<pollfd>& fds, std::vector<Worker*>& polled) {
    int wait_ms = progress_ ? 250 : -1;
    for (Worker& w : pool_.workers_) {
      if (w.pid <= 0) continue;
      const bool waiting = !w.outbox.empty() && !w.broken;
      fds.push_back(pollfd{waiting ? w.to : -1, POLLOUT, 0});
      fds.push_back(pollfd{w.from, POLLIN, 0});
      polled.push_back(&w);
      if (options_.timeoutMs > 0 && !w.queue.empty()) {
        // Between records the next one starts at once: a full limit is the
        // longest it can run before the next look.
        const long long left = overrun_in_ms(w);
        const int ms = static_cast<int>(std::clamp<long long>(left, 0, options_.timeoutMs)) + 1;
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
    while (!w.queue.empty() && w.delivered > 0) {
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
      --w.delivered;
    }
    w.buffer.erase(0, pos);
    if (dead) lose(w, false, "");
  }

  // Milliseconds until worker w's record in hand overruns the time limit
  // (negative once it has); the full limit when w is between records.
  long long overrun_in_ms(const Worker& w) const {
    int index = -1;
    std::int64_t since = 0;
    if (!pool_.in_hand(w, index, since)) return options_.timeoutMs;
    const auto deadline =
        Clock::time_point(Clock::duration(since)) + std::chrono::milliseconds(options_.timeoutMs);
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  }

  // Kills and replaces every worker whose record in hand has overrun.
  void enforce_time_limit() {
    if (options_.timeoutMs <= 0) return;
    for (Worker& w : pool_.workers_) {
      if (w.pid <= 0 || w.queue.empty()) continue;
      if (overrun_in_ms(w) >= 0) continue;
      lose(w, true, "timed out after " + std::to_string(options_.timeoutMs) + " ms");
    }
  }

  // Passes the finished records at the front of the input to the sink.
  void emit_in_order() {
    while (!waiting_.empty() && waiting_.front()) {
      sink_(records_[static_cast<std::size_t>(next_emit_)], *waiting_.front());
      waiting_.pop_front();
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
  Pool& pool_;
  // Outcomes from record next_emit_ on, in input order, kept until every
  // record before them is passed on. Only this window is held, and it is
  // allocated as outcomes arrive: a table for the whole input made before
  // the workers are forked would be copied page by page as it fills.
  std::deque<std::optional<Outcome>> waiting_;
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
  Pool pool(task, std::max(1, std::min(options.jobs, static_cast<int>(records.size()))), false);
  Scheduler(records, options, sink, progress, pool).run(false);
}

struct WorkerPool::State {
  State(RecordTask t, int jobs) : task(std::move(t)), pool(task, jobs, true) {}
  RecordTask task;
  Pool pool;
};

WorkerPool::WorkerPool(RecordTask task, int jobs)
    : state_(std::make_unique<State>(std::move(task), std::max(1, jobs))) {}

WorkerPool::~WorkerPool() {
  close();
}

void WorkerPool::run(const std::vector<InputRecord>& records, const BatchOptions& options,
                     const OutcomeSink& sink, const ProgressHook& progress) {
  if (!state_->pool.owned()) state_->pool.adopt();
  if (records.empty()) return;
  ::signal(SIGPIPE, SIG_IGN);
  Scheduler(records, options, sink, progress, state_->pool).run(true);
}

std::vector<int> WorkerPool::pids() const {
  return state_->pool.pids();
}

int WorkerPool::jobs() const {
  return static_cast<int>(state_->pool.workers_.size());
}

void WorkerPool::close() {
  if (!state_) return;
  if (!state_->pool.owned()) {
    state_->pool.adopt();
    return;
  }
  for (Worker& w : state_->pool.workers_) {
    if (w.pid > 0) state_->pool.retire(w, true);
  }
}

}  // namespace Dravin::Cli
