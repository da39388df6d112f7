/*
 * Picks the Git executable to run: the launcher's own copy under the data folder, or "git" from
 * the search path, which is probed by running its version check with both outputs discarded.
 */
#include "git/resolve_git.h"

#include "config/settings_store.h"
#include "platform/process.h"
#include "utils/data_layout.h"

namespace mbl {
namespace {

constexpr const char* kSystemGit = "git";

}  // namespace

std::filesystem::path local_git_path() { return current_data_layout().data() / "git" / "cmd/git"; }

bool system_git_available() {
  platform::Command command;
  command.program = kSystemGit;
  command.args = {"--version"};
  command.stdout_mode = platform::Stdio::null;
  command.stderr_mode = platform::Stdio::null;
  const auto output = platform::run_and_capture(command);
  return output && output->success();
}

std::string resolve_git_executable(App& app) {
  const bool prefer_system = load_app_config(app).use_system_git;
  const auto own = local_git_path();
  std::error_code ec;
  // An error while checking counts as absent, so the answer falls back to the search-path name.
  const bool own_present = std::filesystem::exists(own, ec);
  // The system Git wins only when the setting asks for it and its probe succeeds; a failed probe
  // falls back to the own copy when it exists.
  if (prefer_system && system_git_available()) return kSystemGit;
  return own_present ? own.string() : kSystemGit;
}

}  // namespace mbl
