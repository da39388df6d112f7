#pragma once
// Opens one of the launcher's folders in the desktop's file manager.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/app.h"

namespace mbl {

// The folder of a kind: "root" (the data folder), "logs", "data" (the
// served application's data root), "node" and "git" (from `custom_path`
// when given, a program path meaning its install folder), "bell" (the
// selected installation, or the folder of all versions). Any other kind is
// "Unknown directory type: {}".
std::expected<std::filesystem::path, std::string> directory_of_kind(
    App& app, const std::string& dir_type, const std::optional<std::string>& custom_path);

// Creates the folder of that kind when missing and opens it, not waiting
// for the file manager. Separators are handed on as they are: "/" is this
// system's own.
std::expected<void, std::string> open_directory(App& app, const std::string& dir_type,
                                                const std::optional<std::string>& custom_path);

}  // namespace mbl
