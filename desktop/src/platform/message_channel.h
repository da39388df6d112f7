#pragma once
// A two-way channel to a child that reads and writes NUL-terminated
// messages on descriptors beside its standard streams, the way a browser
// speaks its debugging protocol over a pipe. One end is given to the child
// (under both of its numbers, see Command::extra_fds); the other stays here.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mbl::platform {

class MessageChannel {
 public:
  static std::expected<MessageChannel, std::string> open();
  MessageChannel(MessageChannel&& other) noexcept;
  MessageChannel& operator=(MessageChannel&& other) noexcept;
  MessageChannel(const MessageChannel&) = delete;
  MessageChannel& operator=(const MessageChannel&) = delete;
  ~MessageChannel();

  // The child's end under the numbers it reads from and writes to.
  std::vector<std::pair<int, int>> child_fds(int child_reads, int child_writes) const;
  // After the child started: our copy of its end goes, so the channel reads
  // as closed once the child is gone.
  void close_child_end();

  // Sends the message and its NUL; false when the child is gone.
  bool send(std::string_view message);

  enum class Received { message, timed_out, closed };
  // The next whole message (without its NUL) into `message`, waiting until
  // `deadline` at most.
  Received receive(std::string& message, std::chrono::steady_clock::time_point deadline);

 private:
  MessageChannel(int ours, int theirs) : ours_(ours), theirs_(theirs) {}
  void close_all();

  int ours_ = -1;
  int theirs_ = -1;
  std::string pending_;  // bytes read past the last whole message
};

}  // namespace mbl::platform
