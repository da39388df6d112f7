#pragma once
// The first steps of the resource migration: the installations whose data
// folder can be migrated, and the files of the chosen sources that already
// exist in the target data folder.
#include <asio.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

asio::awaitable<std::expected<Json, std::string>> list_resource_migration_sources(App& app);

// A scan that cannot read a source folder or an entry, or cannot tell
// whether a destination exists, fails: an empty answer always means that
// nothing would be overwritten. A source the listing does not offer is
// refused before anything is read; one that is the target folder itself is
// passed over with a log line. `prioritySourcePath` matters only to the copy.
asio::awaitable<std::expected<Json, std::string>> scan_migration_conflicts(
    App& app, std::vector<std::string> source_paths, std::vector<std::string> source_displays,
    std::optional<std::vector<std::vector<std::string>>> exclude_categories_per_source,
    std::optional<std::string> priority_source_path);

}  // namespace mbl
