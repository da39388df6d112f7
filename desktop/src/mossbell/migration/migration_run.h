#pragma once
// The copy of the resource migration: every planned file of the sources
// into the target data folder, existing files replaced only where the user
// chose so, the default user's settings.json merged key by key, progress
// reported file by file.
#include <asio.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

// Answers after the final progress event; fails only before the first one
// (a source the listing does not offer, or the target folder cannot be
// created). A source that is the target folder itself is passed over with a
// log line.
asio::awaitable<std::expected<void, std::string>> execute_resource_migration(
    App& app, std::vector<std::string> source_paths, std::vector<std::string> source_displays,
    std::vector<std::string> overwrite_rel_paths, std::vector<std::string> skip_rel_paths,
    std::optional<std::vector<std::vector<std::string>>> exclude_categories_per_source,
    std::optional<std::string> priority_source_path);

// Objects merge key by key at every depth; any other source value replaces
// the target's whole.
void merge_json_values(Json& target, const Json& source);

// Merges the source settings file into the target file, which is replaced
// through a temporary file; a failure before the write leaves it as it was.
std::expected<void, std::string> merge_settings_json(const std::filesystem::path& source,
                                                     const std::filesystem::path& target);

}  // namespace mbl
