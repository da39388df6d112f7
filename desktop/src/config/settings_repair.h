#pragma once
// The repairs a loaded settings file goes through before and after the
// typed read.
#include <filesystem>
#include <string>
#include <string_view>

#include "types/json.h"

namespace mbl {

// An old file holds the selected version as a plain string, and a selected
// installation in its version's default folder is stored with an empty
// path; both are brought into today's form inside the parsed value.
void repair_selected_version(Json& value, const std::filesystem::path& config_path);

// Whether two paths name the same folder: their canonical forms when both
// exist, else their components (exact case, "." and empty names dropped).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// An accelerator prefix must look like an address: "http://" or "https://",
// at least 11 bytes and a dot, once white space is trimmed from both ends.
bool is_valid_accelerator_prefix(std::string_view url);

}  // namespace mbl
