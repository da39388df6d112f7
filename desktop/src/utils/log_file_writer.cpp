#include "utils/log_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <thread>
#include <utility>

#include <sys/uio.h>
#include <time.h>

namespace mbl::log {
namespace {

// Lines per write call: few calls for a burst, and steady progress that the
// signal path can watch.
constexpr std::size_t kLinesPerWrite = 1024;

// Writes `parts` whole, going on after short writes; a failing write is
// dropped, since logging threads are not told about write errors.
void write_parts(int fd, iovec* parts, int count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, parts, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + done;
      parts->iov_len -= done;
    }
  }
}

}  // namespace

FileWriter& FileWriter::start(int fd) {
  auto* writer = new FileWriter(fd);
  std::thread([writer] { writer->run(); }).detach();
  return *writer;
}

FileWriter::FileWriter(int fd) : fd_(fd) {}

bool FileWriter::push(std::string line) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    const auto accepted = accepted_.load(std::memory_order_relaxed);
    if (accepted - written_.load(std::memory_order_acquire) >= kMaxPending) return false;
    // Out of memory, the line goes like one that finds the queue full. An
    // exception leaving a noexcept caller would reach the terminate handler,
    // which logs, while this thread still holds the output lock.
    try {
      queue_.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
      return false;
    }
    accepted_.store(accepted + 1, std::memory_order_release);
    // A held writer would only go back to waiting.
    wake = !held_ && std::exchange(writer_idle_, false);
  }
  if (wake) has_lines_.notify_one();
  return true;
}

void FileWriter::flush(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  const auto target = accepted_.load(std::memory_order_relaxed);
  wrote_.wait_until(lock, deadline,
                    [&] { return written_.load(std::memory_order_acquire) >= target; });
}

void FileWriter::hold(bool held) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    held_ = held;
    wake = !held && std::exchange(writer_idle_, false);
  }
  if (wake) has_lines_.notify_one();
}

void FileWriter::catch_up_signal_safe() const {
  constexpr long kStepNs = 1'000'000;
  constexpr int kMaxSteps = 1000, kMaxStalledSteps = 100;
  std::uint64_t last = written_.load(std::memory_order_acquire);
  for (int step = 0, stalled = 0; step < kMaxSteps && stalled < kMaxStalledSteps; ++step) {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    if (written >= accepted_.load(std::memory_order_acquire)) return;
    stalled = written == last ? stalled + 1 : 0;
    last = written;
    const timespec pause{0, kStepNs};
    nanosleep(&pause, nullptr);
  }
}

void FileWriter::run() {
  for (;;) {
    auto batch = take_batch();
    write_batch(batch);
  }
}

std::deque<std::string> FileWriter::take_batch() {
  std::unique_lock lock(mu_);
  while (held_ || queue_.empty()) {
    writer_idle_ = true;
    has_lines_.wait(lock);
  }
  writer_idle_ = false;
  std::deque<std::string> batch;
  batch.swap(queue_);
  return batch;
}

// Lines leave the batch as they are written, so memory follows what is
// still pending.
void FileWriter::write_batch(std::deque<std::string>& batch) {
  iovec parts[kLinesPerWrite];
  while (!batch.empty()) {
    const std::size_t count = std::min(batch.size(), kLinesPerWrite);
    for (std::size_t i = 0; i < count; ++i) parts[i] = {batch[i].data(), batch[i].size()};
    write_parts(fd_, parts, static_cast<int>(count));
    batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(count));
    written_.fetch_add(count, std::memory_order_release);
    // Taking the lock once keeps a flush from missing the wake-up between
    // its check and its wait.
    { std::lock_guard lock(mu_); }
    wrote_.notify_all();
  }
}

}  // namespace mbl::log
