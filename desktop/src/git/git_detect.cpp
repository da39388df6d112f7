/*
 * Reports Git versions by running a program with --version and stripping the "git version " marker
 * from its output. check_git reports the executable that resolve_git_executable picks, and calls
 * it system when that is the bare name "git". check_git_both probes the system Git and the
 * launcher's own Git on their own.
 */
#include "git/git_detect.h"

#include <optional>

#include "git/resolve_git.h"
#include "installer/tool_probe.h"
#include "types/results.h"
#include "utils/white_space.h"

namespace mbl {

namespace {

constexpr std::string_view kSystemGit = "git";

std::optional<std::string> git_version(const std::string& program) {
  auto output = version_output(program, {"--version"});
  // When version_output gives nothing, no version is reported, and the callers treat this as not
  // found.
  if (!output) return std::nullopt;
  return git_version_text(*output);
}

}  // namespace

std::string git_version_text(std::string_view output) {
  constexpr std::string_view kPrefix = "git version ";
  // One pass over the output: removing a piece never forms a new one.
  const std::string_view trimmed = trim_white_space(output);
  std::string text;
  std::size_t from = 0;
  for (auto at = trimmed.find(kPrefix); at != std::string_view::npos; at = trimmed.find(kPrefix, from)) {
    // Example: "git version 2.43.0\n" trims to "git version 2.43.0", then loses the marker and
    // gives "2.43.0".
    text.append(trimmed.substr(from, at - from));
    from = at + kPrefix.size();
  }
  text.append(trimmed.substr(from));
  return std::string(trim_white_space(text));
}

asio::awaitable<Json> check_git(App& app) {
  const std::string choice = resolve_git_executable(app);
  auto version = git_version(choice);
  if (!version) co_return to_json(GitInfo{std::nullopt, std::nullopt, "none"});
  if (choice == kSystemGit) co_return to_json(GitInfo{std::move(version), program_location("git"), "system"});
  co_return to_json(GitInfo{std::move(version), path_text(choice), "local"});
}

asio::awaitable<Json> check_git_both(App&) {
  const auto own = local_git_path();
  std::optional<GitInfo> system;
  if (auto version = git_version(std::string(kSystemGit))) {
    auto location = program_location("git");
    // The system Git is left out when is_same_program matches it with the launcher's own Git, so
    // one program is not listed twice.
    if (!is_same_program(location, own)) system = GitInfo{std::move(version), std::move(location), "system"};
  }
  std::optional<GitInfo> local;
  if (exists_following_links(own)) {
    if (auto version = git_version(own.string())) local = GitInfo{std::move(version), path_text(own), "local"};
  }
  co_return tool_info_both(system, local);
}

}  // namespace mbl
