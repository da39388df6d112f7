/*
 * Implements the NUL-framed channel over a Unix stream socket pair. One descriptor stays here, and
 * the other is given to the child under both of its numbers. That child end is closed here once
 * the child has started, so reading hits end-of-file when the child exits. A move hands over both
 * descriptors and leaves -1 behind, so each descriptor is closed once.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/message_channel.h"

namespace mbl::platform {
namespace {

using Clock = std::chrono::steady_clock;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// A socket pair rather than two pipes: writing to a child that is gone
// then fails with an error (MSG_NOSIGNAL) instead of raising SIGPIPE.
std::expected<MessageChannel, std::string> MessageChannel::open() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return std::unexpected(std::system_category().message(errno));
  return MessageChannel(fds[0], fds[1]);
}

MessageChannel::MessageChannel(MessageChannel&& other) noexcept
    : ours_(std::exchange(other.ours_, -1)),
      theirs_(std::exchange(other.theirs_, -1)),
      pending_(std::move(other.pending_)) {}

MessageChannel& MessageChannel::operator=(MessageChannel&& other) noexcept {
  if (this != &other) {
    close_all();
    ours_ = std::exchange(other.ours_, -1);
    theirs_ = std::exchange(other.theirs_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

MessageChannel::~MessageChannel() { close_all(); }

void MessageChannel::close_all() {
  close_fd(ours_);
  close_fd(theirs_);
}

std::vector<std::pair<int, int>> MessageChannel::child_fds(int child_reads, int child_writes) const {
  // One socket descriptor serves both numbers, since a stream socket carries both directions.
  return {{theirs_, child_reads}, {theirs_, child_writes}};
}

void MessageChannel::close_child_end() { close_fd(theirs_); }

bool MessageChannel::send(std::string_view message) {
  std::string framed(message);
  framed.push_back('\0');
  std::string_view rest(framed);
  while (!rest.empty()) {
    // A short send leaves the rest for the next turn; a result of 0, or any error but EINTR, means
    // the peer is gone.
    const ssize_t n = ::send(ours_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

MessageChannel::Received MessageChannel::receive(std::string& message, Clock::time_point deadline) {
  for (;;) {
    // Whole messages already buffered are returned before any waiting, so several messages that
    // arrive in one read come out one per call.
    if (const auto end = pending_.find('\0'); end != std::string::npos) {
      message = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return Received::message;
    }
    // Rounding up means a deadline 0.4 ms away still waits 1 ms rather than timing out early. A
    // single poll is capped at 60 s, and the loop then recomputes the time left.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Received::timed_out;
    pollfd watch{ours_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Received::closed;
    // When a poll runs out, the loop goes round again, and the deadline check above decides the
    // time-out.
    if (ready == 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(ours_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Unterminated bytes stay in pending_ when the peer closes.
    if (n <= 0) return Received::closed;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace mbl::platform
