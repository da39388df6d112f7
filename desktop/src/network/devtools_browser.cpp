/*
 * Launches a headless browser and exchanges protocol messages with it over a pipe. launch creates
 * a temporary profile and the channel, then spawns the browser with the child ends of the channel.
 * It confirms with Browser.getVersion that the browser answers. call sends a command with a fresh
 * id and waits for the reply carrying that id, queueing any event it reads on the way. wait_event
 * consumes that queue first. Both read through next_message, which waits against the one deadline
 * fixed at launch.
 */
#include "network/devtools_browser.h"

#include <fmt/format.h>

#include <cstdlib>

#include "elevation/elevation.h"
#include "types/json_parse.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;

// The numbers the browser reads its commands from and writes its answers to.
constexpr int kBrowserReads = 3;
constexpr int kBrowserWrites = 4;

// mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the edited pattern is
// the folder's path; on failure it returns null and sets errno.
std::expected<fs::path, std::string> make_profile_folder() {
  std::error_code ec;
  const auto base = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(ec.message());
  std::string pattern = (base / "mossbell-browser-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(std::system_category().message(errno));
  return fs::path(pattern);
}

// The error's "message" text is used when it is a string; any other shape of error is reported as
// its compact JSON.
std::string protocol_error(const Json& message) {
  const auto& error = message["error"];
  if (error.is_object() && error.contains("message") && error["message"].is_string())
    return error["message"].get<std::string>();
  return write_compact(error);
}

}  // namespace

// about:blank goes last, after every flag, as the page the browser opens.
std::vector<std::string> browser_arguments(const fs::path& profile, bool as_root) {
  std::vector<std::string> args = {"--headless",
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + profile.string(),
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-gpu"};
  if (as_root) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  return args;
}

std::expected<std::unique_ptr<DevtoolsBrowser>, std::string> DevtoolsBrowser::launch(
    const fs::path& executable, Clock::time_point deadline) {
  auto profile = make_profile_folder();
  if (!profile) return std::unexpected(profile.error());
  // If the channel cannot be opened, the profile folder just made is removed before returning.
  auto channel = platform::MessageChannel::open();
  if (!channel) {
    std::error_code ignored;
    fs::remove_all(*profile, ignored);
    return std::unexpected(channel.error());
  }
  platform::Command command;
  command.program = executable.string();
  command.args = browser_arguments(*profile, is_elevated());
  command.stdout_mode = platform::Stdio::null;
  command.stderr_mode = platform::Stdio::null;
  command.extra_fds = channel->child_fds(kBrowserReads, kBrowserWrites);
  auto child = platform::spawn(command);
  // Closed whether or not the spawn worked, so this process keeps only its own ends, and the
  // browser's exit can show up as a closed pipe.
  channel->close_child_end();
  if (!child) {
    std::error_code ignored;
    fs::remove_all(*profile, ignored);
    return std::unexpected(child.error());
  }
  // From here on, any failure return destroys the object, and its destructor ends the browser and
  // removes the profile.
  std::unique_ptr<DevtoolsBrowser> browser(
      new DevtoolsBrowser(std::move(*child), std::move(*channel), std::move(*profile), deadline));
  // The first answer shows that the browser runs and speaks the protocol.
  if (auto version = browser->call("Browser.getVersion", Json::object()); !version)
    return std::unexpected(version.error());
  return browser;
}

DevtoolsBrowser::DevtoolsBrowser(std::unique_ptr<platform::Child> child,
                                 platform::MessageChannel channel, fs::path profile,
                                 Clock::time_point deadline)
    : child_(std::move(child)),
      channel_(std::move(channel)),
      profile_(std::move(profile)),
      deadline_(deadline) {}

DevtoolsBrowser::~DevtoolsBrowser() {
  // Asked first, so that the browser can end its helpers itself; the group
  // is ended whatever it answers, since a helper may outlive the browser.
  channel_.send(write_compact(Json{{"id", next_id_++}, {"method", "Browser.close"}}));
  // Runs whether or not the close request could be sent; wait then reaps the process before the
  // profile is removed.
  child_->kill_tree();
  child_->wait();
  std::error_code ignored;
  fs::remove_all(profile_, ignored);
}

std::expected<Json, std::string> DevtoolsBrowser::next_message() {
  std::string text;
  // The deadline is fixed at launch, so every call spends from the same time budget rather than
  // getting a fresh one.
  switch (channel_.receive(text, deadline_)) {
    case platform::MessageChannel::Received::timed_out:
      return std::unexpected("the browser did not answer within its time limit");
    case platform::MessageChannel::Received::closed:
      return std::unexpected("the browser closed its debugging pipe");
    case platform::MessageChannel::Received::message:
      break;
  }
  auto message = parse_json(text);
  if (!message || !message->is_object())
    return std::unexpected("the browser sent a message that is not a JSON object");
  return std::move(*message);
}

std::expected<Json, std::string> DevtoolsBrowser::call(std::string_view method, Json params,
                                                       const std::optional<std::string>& session) {
  // Ids rise from 1 and are never reused, so a late reply to an earlier call that failed cannot be
  // mistaken for this one's.
  const auto id = next_id_++;
  Json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (session) message["sessionId"] = *session;
  if (!channel_.send(write_compact(message)))
    return std::unexpected("the browser closed its debugging pipe");
  for (;;) {
    auto reply = next_message();
    if (!reply) return std::unexpected(fmt::format("{}: {}", method, reply.error()));
    // Messages without an id are events; they are kept in arrival order for wait_event.
    if (!reply->contains("id")) {
      events_.push_back(std::move(*reply));
      continue;
    }
    // A reply with another id belongs to an earlier call that has already returned, and is
    // dropped.
    if ((*reply)["id"] != id) continue;
    if (reply->contains("error")) return std::unexpected(fmt::format("{}: {}", method, protocol_error(*reply)));
    // A reply without "result" answers an empty object.
    auto result = reply->value("result", Json::object());
    return result;
  }
}

std::expected<Json, std::string> DevtoolsBrowser::wait_event(std::string_view method,
                                                             const std::string& session) {
  auto matches = [&](const Json& event) {
    return event.value("method", "") == method && event.value("sessionId", "") == session;
  };
  for (;;) {
    // The queue is searched first, oldest first, so an event that arrived during an earlier call
    // is found here. The params are copied before the erase, and returning at once keeps the
    // invalidated iterator from being used.
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (!matches(*it)) continue;
      auto params = it->value("params", Json::object());
      events_.erase(it);
      return params;
    }
    auto message = next_message();
    if (!message) return std::unexpected(fmt::format("{}: {}", method, message.error()));
    // Replies that turn up while waiting are discarded; events are queued even when they do not
    // match, and the loop then searches the queue again.
    if (!message->contains("id")) events_.push_back(std::move(*message));
  }
}

}  // namespace mbl
