/*
 * Answers the migration's two preparatory queries. The listing loads the app config on a blocking
 * thread and offers each listed data folder with a display text. The conflict scan walks each
 * chosen source with the same rules as the copy and collects the files whose destination already
 * exists. Any unreadable folder or entry, or any destination whose existence cannot be told, ends
 * the whole scan with an error instead of a partial list.
 */
#include "mossbell/migration/migration_scan.h"

#include <fmt/format.h>

#include "async/runtime.h"
#include "config/settings_store.h"
#include "mossbell/migration/migration_rules.h"
#include "mossbell/migration/migration_sources.h"
#include "mossbell/migration/migration_texts.h"
#include "types/results.h"
#include "config/data_root.h"
#include "platform/utf8.h"
#include "utils/log.h"

namespace mbl {
namespace fs = std::filesystem;
using namespace migration_texts;

namespace {

// Whether the destination exists; an error other than "not there" (or a
// parent that is a file) is the scan's failure.
std::expected<bool, std::string> destination_exists(const fs::path& destination) {
  std::error_code ec;
  const auto status = fs::symlink_status(destination, ec);
  // symlink_status counts a link at the destination, even a broken one, as existing, just as the
  // copy does.
  if (!ec) return fs::exists(status);
  // A parent path that is a file means the destination cannot exist, which is not an error.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return false;
  return std::unexpected(fmt::format("{}: {}", to_utf8_lossy(destination.string()), ec.message()));
}

std::expected<void, std::string> scan_source(const fs::path& source, const fs::path& target,
                                             const CategorySet& excluded,
                                             const std::string& display,
                                             std::vector<MigrationConflict>& out) {
  if (is_same_folder(source, target)) {
    LOG_INFO(log::kMossbell, fmt::runtime(kSourceIsTargetSkipped), to_utf8_lossy(source.string()));
    return {};
  }
  MigrationWalk walk = walk_migration_source(source, target, excluded);
  // A partial walk could hide conflicts, so any read error fails the scan.
  if (walk.error) return std::unexpected(std::move(*walk.error));
  for (auto& file : walk.files) {
    auto exists = destination_exists(file.destination);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) continue;
    // Each conflict carries the source's display text and the category label used for exclusions.
    out.push_back({file.rel_path, to_utf8_lossy(file.source.string()),
                   to_utf8_lossy(file.destination.string()), display, file.size,
                   migration_category(file.rel_path)});
  }
  return {};
}

}  // namespace

asio::awaitable<std::expected<Json, std::string>> list_resource_migration_sources(App& app) {
  auto load = [&app] { return load_app_config(app); };
  auto config = co_await spawn_blocking(app.runtime(), std::move(load));
  if (!config) co_return std::unexpected(std::move(config.error()));
  std::vector<MigrationSource> sources;
  for (const auto& [item, data] : listed_data_folders(*config)) {
    // Version "1.2" at "/opt/bell" gives "1.2 (/opt/bell)"; with an empty version, the path alone
    // is shown.
    const std::string display =
        item.version.empty() ? item.path : fmt::format("{} ({})", item.version, item.path);
    sources.push_back({item.path, to_utf8_lossy(data.string()), item.version, display});
  }
  co_return to_json(sources);
}

asio::awaitable<std::expected<Json, std::string>> scan_migration_conflicts(
    App& app, std::vector<std::string> source_paths, std::vector<std::string> source_displays,
    std::optional<std::vector<std::vector<std::string>>> exclude_categories_per_source,
    std::optional<std::string>) {
  if (auto unknown = first_unlisted_source(source_paths, load_app_config(app)))
    co_return std::unexpected(fmt::format(fmt::runtime(kSourceUnknown), *unknown));
  const auto excluded = exclusion_sets(exclude_categories_per_source, source_paths.size());
  const fs::path target = data_root_dir(app);
  std::vector<MigrationConflict> conflicts;
  // A source without a matching display entry is not scanned.
  const std::size_t count = std::min(source_paths.size(), source_displays.size());
  for (std::size_t i = 0; i < count; ++i) {
    auto scanned = scan_source(source_paths[i], target, excluded[i], source_displays[i], conflicts);
    if (!scanned)
      co_return std::unexpected(fmt::format(fmt::runtime(kScanFailed), scanned.error()));
  }
  co_return to_json(conflicts);
}

}  // namespace mbl
