#pragma once
// The one config.yaml the launcher manages, in the data root of the current
// settings, and the commands that read, write, locate and open it whole.
// The `version` the per-version commands take selects nothing: there is
// only the one file.
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace mbl {

// The managed file's path; creates the data root and the default file when
// they are missing. An existing file is never touched.
std::expected<std::filesystem::path, std::string> ensure_global_config_yaml(App& app);

// True when the path's status can be read and something is there.
bool can_examine(const std::filesystem::path& path);

// The largest file read_utf8_file reads; config.yaml and settings.json are
// a few kilobytes, and nothing else is read as text this way.
inline constexpr std::uintmax_t kMaxTextFileBytes = 32u << 20;

// The whole regular file as UTF-8 text, or the system's error text. A
// device, a FIFO or a file over kMaxTextFileBytes is refused.
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// `path` made absolute, with ".", ".." and every link resolved as far as
// the path exists: two names of one place compare equal.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// A path as text, sequences that are not UTF-8 replaced by U+FFFD.
std::string path_as_text(const std::filesystem::path& path);

// Commands.
asio::awaitable<std::expected<std::string, std::string>> read_mossbell_config(App& app,
                                                                             std::string version);
asio::awaitable<std::expected<void, std::string>> write_mossbell_config(App& app,
                                                                       std::string version,
                                                                       std::string content);
std::expected<std::string, std::string> get_mossbell_config_path(App& app,
                                                                 const std::string& version);
std::expected<void, std::string> open_mossbell_config_file(App& app, const std::string& version);
std::expected<void, std::string> open_mossbell_global_config_file(App& app);

}  // namespace mbl
