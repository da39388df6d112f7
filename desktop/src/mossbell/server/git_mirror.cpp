/*
 * Adds, and later removes, one value of a global Git insteadOf key that redirects GitHub addresses
 * to a prefix. set_global_git_mirror checks with --get-all whether the value is already there,
 * adds it with --add otherwise, and returns a GitMirrorChange. restore_global_git_mirror uses that
 * record to unset exactly that value with the same Git program, unless it existed before.
 */
#include "mossbell/server/git_mirror.h"

#include <fmt/format.h>

#include "platform/process.h"
#include "utils/endpoints.h"
#include "utils/http/redact.h"
#include "utils/log.h"
#include "utils/split.h"

namespace mbl {
namespace {

// Git answers 5 to "--unset" when no value matches.
constexpr int kNothingToUnset = 5;

// Example: "abc//" becomes "abc", so the key never holds a doubled slash before the GitHub
// address.
std::string_view without_trailing_slashes(std::string_view prefix) {
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  return prefix;
}

std::string exit_status_text(const platform::Output& output) {
  // exit_code is empty when the process ended by a signal.
  if (output.exit_code) return fmt::format("exit status: {}", *output.exit_code);
  return "ended by a signal";
}

// Git reads the value argument of "--unset" as a regular expression: this
// one matches exactly `value`.
std::string exactly(std::string_view value) {
  std::string out = "^";
  for (char c : value) {
    // Each regex metacharacter is escaped with a backslash. Example: "a.b+c" becomes "^a\.b\+c$".
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out + "$";
}

std::expected<platform::Output, std::string> run_git_config(const std::string& git,
                                                             std::vector<std::string> args) {
  platform::Command command;
  command.program = git;
  // Every call reads or writes only the user's global Git file. The caller's args are appended
  // after these two.
  command.args = {"config", "--global"};
  command.args.insert(command.args.end(), args.begin(), args.end());
  return platform::run_and_capture(command);
}

bool key_holds(const std::string& git, const std::string& key, std::string_view value) {
  auto values = run_git_config(git, {"--get-all", key});
  // A failed run, or a non-zero exit such as Git's answer for an absent key, counts as the value
  // not being held. Values are then compared whole, line by line.
  if (!values || !values->success()) return false;
  for (auto line : split(values->stdout_text, '\n'))
    if (line == value) return true;
  return false;
}

}  // namespace

std::string github_base_address() { return "https://" + endpoint(endpoints::kGithubHost) + "/"; }

std::string global_git_mirror_key(std::string_view prefix) {
  return fmt::format("url.{}/{}.insteadOf", without_trailing_slashes(prefix),
                     github_base_address());
}

std::optional<GitMirrorChange> set_global_git_mirror(const std::string& git,
                                                     std::string_view prefix) {
  GitMirrorChange change{git, global_git_mirror_key(prefix), github_base_address()};
  // The key carries the prefix, which may hold credentials.
  LOG_INFO(log::kMossbell, "正在设置全局 git proxy, git={:?}, key={}", git,
           http::redact_credentials(change.key));
  // A change record is still returned here, so the caller has something to pass to restore, which
  // then does nothing.
  if (key_holds(git, change.key, change.value)) {
    LOG_INFO(log::kMossbell, "全局 git proxy 已存在，沿用且退出时保留");
    change.existed_before = true;
    return change;
  }
  auto output = run_git_config(git, {"--add", change.key, change.value});
  if (!output) {
    LOG_WARN(log::kMossbell, "运行 git config 失败: {}", output.error());
    return std::nullopt;
  }
  if (!output->success()) {
    LOG_WARN(log::kMossbell, "设置 git proxy 失败(exit={}): {}", exit_status_text(*output),
             output->stderr_text);
    return std::nullopt;
  }
  LOG_INFO(log::kMossbell, "已设置全局 git proxy: {}", http::redact_credentials(prefix));
  return change;
}

void restore_global_git_mirror(const GitMirrorChange& change) {
  if (change.existed_before) return;
  LOG_INFO(log::kMossbell, "正在还原全局 git proxy, git={:?}, key={}", change.git,
           http::redact_credentials(change.key));
  // The value is passed as an anchored, escaped pattern, so other values of the same key survive.
  auto output = run_git_config(change.git, {"--unset", change.key, exactly(change.value)});
  if (!output) {
    LOG_WARN(log::kMossbell, "运行 git config --unset 失败: {}", output.error());
  } else if (output->exit_code == 0) {
    LOG_INFO(log::kMossbell, "已还原全局 git proxy 设置");
  } else if (output->exit_code == kNothingToUnset) {
    LOG_INFO(log::kMossbell, "git proxy 设置不存在，无需还原");
  } else {
    LOG_WARN(log::kMossbell, "还原 git proxy 失败(exit={}): {}", exit_status_text(*output),
             output->stderr_text);
  }
}

}  // namespace mbl
