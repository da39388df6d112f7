#pragma once
// Where the launcher's own Node.js and Git live inside the data folder. The
// Node.js copy keeps the layout of the linux-x64 distribution (bin/node, npm
// under lib/node_modules); the Git copy keeps its program at cmd/git.
#include <filesystem>

namespace mbl {

std::filesystem::path own_node_dir(const std::filesystem::path& data);
// <data>/node/bin/node
std::filesystem::path own_node_program(const std::filesystem::path& data);
// <data>/node/bin: the programs of the copy, put on the search path of npm.
std::filesystem::path own_node_bin_dir(const std::filesystem::path& data);
// <data>/node/lib/node_modules/npm/bin/npm-cli.js, run by the own node.
std::filesystem::path own_npm_cli(const std::filesystem::path& data);
// <data>/node/bin/npm, the copy's own npm command.
std::filesystem::path own_npm_script(const std::filesystem::path& data);
// <data>/git/cmd
std::filesystem::path own_git_cmd_dir(const std::filesystem::path& data);

}  // namespace mbl
