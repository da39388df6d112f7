/*
 * Chooses the program and arguments for npm install runs and builds the search path they run
 * under. build_npm_install_command tries the own node with the own npm entry script, then the own
 * npm script, then "npm" on the search path. npm_search_path puts the own Git and Node.js folders
 * in front of a PATH, and quoted_list renders an argument list for the logs.
 */
#include "node/npm_command.h"

#include <cstdlib>

#include "node/runtime_paths.h"
#include "installer/tool_probe.h"
#include "platform/process.h"
#include "utils/debug_quote.h"
#include "utils/split.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

bool npm_starts() {
  platform::Command probe;
  probe.program = "npm";
  probe.args = {"-v"};
  // Output is thrown away because the probe only asks whether npm can be started and run at all.
  probe.stdout_mode = platform::Stdio::null;
  probe.stderr_mode = platform::Stdio::null;
  return platform::run_and_capture(probe).has_value();
}

std::vector<std::string> split_path(std::string_view path) {
  // An empty PATH gives no entries rather than one empty entry, which a PATH would read as the
  // current folder.
  if (path.empty()) return {};
  const auto parts = split(path, ':');
  return {parts.begin(), parts.end()};
}

}  // namespace

std::vector<std::string> npm_install_args(std::string_view registry) {
  return {"install",         "--no-save",        "--no-audit", "--no-fund", "--omit=dev",
          "--loglevel=silly", "--registry=" + std::string(registry)};
}

std::optional<NpmCommand> build_npm_install_command(const fs::path& data, std::string_view registry) {
  const auto node = own_node_program(data);
  if (exists_following_links(node)) {
    const auto cli = own_npm_cli(data);
    if (exists_following_links(cli)) {
      // node runs the npm entry script, which is its first argument, followed by the install
      // arguments.
      NpmCommand command{node.string(), {path_text(cli)}};
      for (auto& a : npm_install_args(registry)) command.args.push_back(std::move(a));
      return command;
    }
  }
  if (const auto script = own_npm_script(data); exists_following_links(script))
    return NpmCommand{script.string(), npm_install_args(registry)};
  if (npm_starts()) return NpmCommand{"npm", npm_install_args(registry)};
  return std::nullopt;
}

std::string npm_search_path(const fs::path& data, std::string_view path) {
  std::vector<std::string> entries = split_path(path);
  if (exists_following_links(own_node_dir(data)))
    entries.insert(entries.begin(), own_node_bin_dir(data).string());
  if (const auto git = own_git_cmd_dir(data); exists_following_links(git))
    entries.insert(entries.begin(), git.string());
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries split from `path` cannot hold ":", so only a data folder path with ":" in it can
    // reach this and leave `path` as it was.
    if (entries[i].find(':') != std::string::npos) return std::string(path);
    if (i) joined += ':';
    joined += entries[i];
  }
  return joined;
}

std::string npm_search_path(const fs::path& data) {
  const char* path = std::getenv("PATH");
  // An unset PATH counts as empty, so the result then holds only the own folders that exist.
  return npm_search_path(data, path ? path : "");
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += debug_quote(items[i]);
  }
  return out + "]";
}

}  // namespace mbl
