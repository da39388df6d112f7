#pragma once
// The background writer of the log file: logging threads hand it finished
// lines and go on at once; a thread of its own writes them to the file. The
// queue holds at most kMaxPending lines and grows only with what is pending,
// so an idle log costs next to nothing. When it is full the new line is
// dropped: a burst never makes a logging thread wait for the disk.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace mbl::log {

class FileWriter {
 public:
  // Lines handed over but not yet written, the ones being written included.
  static constexpr std::uint64_t kMaxPending = 128000;

  // Starts the writer thread on `fd`, an open file it takes over. The writer
  // is never destroyed: its thread serves the file until the process ends,
  // and threads still running at exit may log at any moment.
  static FileWriter& start(int fd);
  ~FileWriter() = delete;

  // Queues one finished line (with its line feed); false when the queue is
  // full and the line is dropped.
  bool push(std::string line);

  // Returns once every line queued before the call is in the file, or at
  // `deadline`.
  void flush(std::chrono::steady_clock::time_point deadline);

  // For a fatal-signal handler, which may take no lock: gives the writer a
  // bounded time to write what is queued, and gives up early once it makes
  // no progress.
  void catch_up_signal_safe() const;

  // While held, the writer takes no lines, so the queue only fills; for
  // tests that need a stalled disk.
  void hold(bool held);

  int fd() const { return fd_; }

 private:
  explicit FileWriter(int fd);
  void run();
  std::deque<std::string> take_batch();
  void write_batch(std::deque<std::string>& batch);

  static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
                "the signal path reads the counters without a lock");

  const int fd_;
  std::mutex mu_;
  std::condition_variable has_lines_;  // the writer waits on it
  std::condition_variable wrote_;      // flush waits on it
  std::deque<std::string> queue_;
  bool writer_idle_ = false;
  bool held_ = false;
  // Only ever grow; `accepted_ - written_` is what is pending.
  std::atomic<std::uint64_t> accepted_{0};
  std::atomic<std::uint64_t> written_{0};
};

}  // namespace mbl::log
