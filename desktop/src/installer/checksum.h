#pragma once
// Downloaded runtimes are checked against a SHA-256 before anything of them
// is run or installed: the Node.js archive against the SHASUMS256.txt of its
// release folder, the MinGit archive against the checksum pinned with its
// package.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mbl {

// Lower-case hex of the file's SHA-256.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& file);

// The checksum that a SHASUMS256.txt text gives for `file_name` (lines of
// "<64 hex digits>  <name>", a "*" before the name allowed), lower-cased.
std::optional<std::string> checksum_for(std::string_view list, std::string_view file_name);

// 64 hex digits.
bool is_sha256_text(std::string_view text);

}  // namespace mbl
