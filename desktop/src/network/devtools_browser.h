#pragma once
// A headless browser driven over its debugging protocol on a pipe
// (descriptors 3 and 4 of the browser, NUL-terminated JSON messages; no
// network port is opened). Each browser gets a fresh temporary profile,
// runs in a process group of its own and has a time limit for the whole
// run: a call still waiting at the limit fails, and when the object goes
// the browser is asked to close, its group is ended and the profile is
// removed.
#include <chrono>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_channel.h"
#include "platform/process.h"
#include "types/json.h"

namespace mbl {

class DevtoolsBrowser {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the browser and waits for its first answer, by `deadline` at most.
  static std::expected<std::unique_ptr<DevtoolsBrowser>, std::string> launch(
      const std::filesystem::path& executable, Clock::time_point deadline);
  ~DevtoolsBrowser();
  DevtoolsBrowser(const DevtoolsBrowser&) = delete;
  DevtoolsBrowser& operator=(const DevtoolsBrowser&) = delete;

  // One command of the protocol, in the page session `session` when given.
  // Answers its result object, or the protocol's error or the failure to
  // hear back in time.
  std::expected<Json, std::string> call(std::string_view method, Json params,
                                        const std::optional<std::string>& session = std::nullopt);

  // Waits for the event `method` of the session (also one that came while
  // an earlier call was waiting) and answers its parameters.
  std::expected<Json, std::string> wait_event(std::string_view method, const std::string& session);

 private:
  DevtoolsBrowser(std::unique_ptr<platform::Child> child, platform::MessageChannel channel,
                  std::filesystem::path profile, Clock::time_point deadline);
  // The next message from the browser, by the deadline.
  std::expected<Json, std::string> next_message();

  std::unique_ptr<platform::Child> child_;
  platform::MessageChannel channel_;
  std::filesystem::path profile_;
  Clock::time_point deadline_;
  std::int64_t next_id_ = 1;
  std::deque<Json> events_;
};

// The browser's arguments: headless, debugging on the pipe, the profile,
// nothing that reaches out on its own; without the sandbox only for root,
// where the browser refuses to start with it.
std::vector<std::string> browser_arguments(const std::filesystem::path& profile, bool as_root);

}  // namespace mbl
