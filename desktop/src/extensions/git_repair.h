#pragma once
// Gives an extension folder a Git repository whose origin is the repository
// its manifest names: online with Git (init, origin, shallow fetch), else a
// minimal .git written by the launcher itself, which MossBell recognises
// and can update once the network is there.
#include <asio.hpp>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/app.h"

namespace mbl {

// true: repaired online; false: the offline structure was written.
asio::awaitable<std::expected<bool, std::string>> ensure_extension_git_remote(
    App& app, std::string id, std::string scope, std::optional<std::filesystem::path> dir);

// The frontend command: `dirPath` is confined to the extension folders.
asio::awaitable<std::expected<bool, std::string>> repair_extension_git(
    App& app, std::string id, std::string scope, std::optional<std::string> dir_path);

// Writes .git/{HEAD,config,packed-refs} and the empty reference and object
// folders; everything else already in .git stays.
std::expected<void, std::string> write_git_skeleton(const std::filesystem::path& dir,
                                                    const std::string& remote);

// A value as Git writes it into its configuration file.
std::string escape_git_config_value(std::string_view value);

}  // namespace mbl
