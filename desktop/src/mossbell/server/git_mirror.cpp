#include "mossbell/server/git_mirror.h"

#include <fmt/format.h>

#include "platform/process.h"
#include "utils/endpoints.h"
#include "utils/log.h"

namespace mbl {
namespace {

// Git answers 5 to "--unset" when the key is not set.
constexpr int kKeyAbsent = 5;

std::string_view without_trailing_slashes(std::string_view prefix) {
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  return prefix;
}

std::string exit_status_text(const platform::Output& output) {
  if (output.exit_code) return fmt::format("exit status: {}", *output.exit_code);
  return "ended by a signal";
}

}  // namespace

std::string github_base_address() { return "https://" + endpoint(endpoints::kGithubHost) + "/"; }

std::string global_git_mirror_key(std::string_view prefix) {
  return fmt::format("url.{}/{}.insteadOf", without_trailing_slashes(prefix),
                     github_base_address());
}

void restore_global_git_mirror(const std::string& git, std::string_view prefix) {
  const std::string key = global_git_mirror_key(prefix);
  LOG_INFO(log::kMossbell, "正在还原全局 git proxy, git={:?}, key={}", git, key);
  platform::Command command;
  command.program = git;
  command.args = {"config", "--global", "--unset", key};
  command.stdout_mode = platform::Stdio::null;
  auto output = platform::run_and_capture(command);
  if (!output) {
    LOG_WARN(log::kMossbell, "运行 git config --unset 失败: {}", output.error());
  } else if (output->exit_code == 0) {
    LOG_INFO(log::kMossbell, "已还原全局 git proxy 设置");
  } else if (output->exit_code == kKeyAbsent) {
    LOG_INFO(log::kMossbell, "git proxy 设置不存在，无需还原");
  } else {
    LOG_WARN(log::kMossbell, "还原 git proxy 失败(exit={}): {}", exit_status_text(*output),
             output->stderr_text);
  }
}

}  // namespace mbl
