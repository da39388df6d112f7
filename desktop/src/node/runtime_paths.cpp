/*
 * Builds the fixed paths of the launcher's own Node.js and Git copies under a data folder. Every
 * Node path derives from own_node_dir, so changing that one root moves them all.
 */
#include "node/runtime_paths.h"

namespace mbl {
namespace fs = std::filesystem;

fs::path own_node_dir(const fs::path& data) { return data / "node"; }
fs::path own_node_bin_dir(const fs::path& data) { return own_node_dir(data) / "bin"; }
fs::path own_node_program(const fs::path& data) { return own_node_bin_dir(data) / "node"; }
fs::path own_npm_cli(const fs::path& data) {
  return own_node_dir(data) / "lib" / "node_modules" / "npm" / "bin" / "npm-cli.js";
}
fs::path own_npm_script(const fs::path& data) { return own_node_bin_dir(data) / "npm"; }
fs::path own_git_cmd_dir(const fs::path& data) { return data / "git" / "cmd"; }

}  // namespace mbl
