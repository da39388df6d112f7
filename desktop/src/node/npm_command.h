#pragma once
// The npm that the install runs start, and the search path they give it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

struct NpmCommand {
  std::string program;  // a full path, or "npm" from the search path
  std::vector<std::string> args;
};

// The arguments of every npm install run, the registry last.
std::vector<std::string> npm_install_args(std::string_view registry);

// First match: the own node with the own npm entry script; the own copy's
// npm command; "npm" of the search path when it starts at all (its exit
// code does not matter). Nothing when no npm is found.
std::optional<NpmCommand> build_npm_install_command(const std::filesystem::path& data,
                                                    std::string_view registry);

// `path` with the own Git's cmd folder and the own Node.js's bin folder in
// front, when they exist: the own copies win over the system's for npm and
// its children. An entry that cannot stand in a PATH (one holding ":")
// leaves `path` unchanged.
std::string npm_search_path(const std::filesystem::path& data, std::string_view path);
// The same over the launcher's own PATH.
std::string npm_search_path(const std::filesystem::path& data);

// ["a", "b \"c\""]: each argument quoted, backslash and quote escaped.
std::string quoted_list(const std::vector<std::string>& items);

}  // namespace mbl
