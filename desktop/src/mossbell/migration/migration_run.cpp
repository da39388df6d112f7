/*
 * Carries out the resource migration. It checks the sources against the configured listing, makes
 * sure the target exists and plans all files from all sources into one task list. It then runs the
 * tasks in order. A progress event goes out before each file, another when that file fails, and a
 * final one marks the end. A failed task is reported, and the run continues with the next one.
 */
#include "mossbell/migration/migration_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "config/data_root.h"
#include "config/settings_store.h"
#include "mossbell/migration/migration_rules.h"
#include "mossbell/migration/migration_sources.h"
#include "mossbell/migration/migration_texts.h"
#include "types/results.h"
#include "utils/file_write.h"
#include "utils/log.h"

namespace mbl {
namespace fs = std::filesystem;
using namespace migration_texts;

namespace {

using PathSet = std::unordered_set<std::string>;

struct Decisions {
  PathSet overwrite;
  PathSet skip;
};

// Taken by value so the separators can be normalised in place.
bool is_settings_file(std::string rel_path) {
  std::replace(rel_path.begin(), rel_path.end(), '\\', '/');
  return rel_path == "default-user/settings.json";
}

// A lexical, component-by-component prefix test: "/a/b/c" lies inside "/a/b", but "/a/bc" does
// not. Nothing is resolved or made canonical.
bool lies_inside(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
    if (part->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *part) return false;
  }
  return true;
}

std::vector<MigrationFile> plan(const std::vector<std::string>& sources, const fs::path& target,
                                const std::vector<CategorySet>& excluded,
                                const std::optional<std::string>& priority) {
  std::vector<MigrationFile> tasks;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (is_same_folder(sources[i], target)) {
      LOG_INFO(log::kMossbell, fmt::runtime(kSourceIsTargetSkipped), sources[i]);
      continue;
    }
    // The exclusion sets have one entry per source, so index i is always valid.
    auto walk = walk_migration_source(sources[i], target, excluded[i]);
    tasks.insert(tasks.end(), walk.files.begin(), walk.files.end());
  }
  if (priority) {
    // Tasks from the priority source move to the end, and both groups keep their walk order. When
    // several sources share a destination, the priority source's file is handled last; for
    // example, its settings.json is merged last.
    std::stable_partition(tasks.begin(), tasks.end(), [&](const MigrationFile& task) {
      return !lies_inside(task.source, *priority);
    });
  }
  return tasks;
}

bool destination_exists(const fs::path& destination) {
  std::error_code ec;
  // A link at the destination, even a broken one, counts as existing.
  return fs::exists(fs::symlink_status(destination, ec)) && !ec;
}

// The failure text of one task, or nothing.
std::optional<std::string> run_task(const MigrationFile& task, const Decisions& decisions) {
  if (destination_exists(task.destination)) {
    // The settings file is merged whatever the user decided for it.
    if (is_settings_file(task.rel_path)) {
      auto merged = merge_settings_json(task.source, task.destination);
      return merged ? std::nullopt : std::optional(merged.error());
    }
    // An existing file is replaced only if its path is in the overwrite set and not in the skip
    // set; skip wins when a path is in both. Leaving a file alone is not a failure.
    if (decisions.skip.contains(task.rel_path) || !decisions.overwrite.contains(task.rel_path))
      return std::nullopt;
  }
  std::error_code ec;
  const fs::path parent = task.destination.parent_path();
  // Sources whose walk gave no directories still need the destination's parent folders created.
  if (!fs::exists(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec) return fmt::format(fmt::runtime(kCreateDirFailed), ec.message());
  }
  // A link at the destination is replaced, never written through; the
  // copy keeps the source's mode and modification time.
  if (auto copied = copy_file_atomically(task.source, task.destination); !copied)
    return fmt::format(fmt::runtime(kCopyFailed), task.rel_path, copied.error().message());
  return std::nullopt;
}

void report(App& app, const MigrationProgress& progress) {
  app.emit(events::kResourceMigrationProgress, to_json(progress));
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> execute_resource_migration(
    App& app, std::vector<std::string> source_paths, std::vector<std::string>,
    std::vector<std::string> overwrite_rel_paths, std::vector<std::string> skip_rel_paths,
    std::optional<std::vector<std::vector<std::string>>> exclude_categories_per_source,
    std::optional<std::string> priority_source_path) {
  // Refuses the whole run before any progress event if any path is not in the configured listing.
  if (auto unknown = first_unlisted_source(source_paths, load_app_config(app)))
    co_return std::unexpected(fmt::format(fmt::runtime(kSourceUnknown), *unknown));
  const auto excluded = exclusion_sets(exclude_categories_per_source, source_paths.size());
  const fs::path target = data_root_dir(app);
  std::error_code ec;
  if (!fs::exists(target, ec)) {
    fs::create_directories(target, ec);
    if (ec) co_return std::unexpected(fmt::format(fmt::runtime(kTargetDirFailed), ec.message()));
  }
  const Decisions decisions{{overwrite_rel_paths.begin(), overwrite_rel_paths.end()},
                            {skip_rel_paths.begin(), skip_rel_paths.end()}};
  const auto tasks = plan(source_paths, target, excluded, priority_source_path);
  // In order: files done, total, current file, a flag set only in the final event, and the failure
  // text.
  MigrationProgress progress{0, tasks.size(), "", false, std::nullopt};
  for (const auto& task : tasks) {
    progress.current = task.rel_path;
    // Cleared so that the previous file's failure is not repeated in this file's first event.
    progress.error.reset();
    report(app, progress);
    if (auto failure = run_task(task, decisions)) {
      progress.error = std::move(failure);
      report(app, progress);
    }
    // Failed files count as done too, so done reaches total.
    ++progress.done;
  }
  report(app, {progress.total, progress.total, "", true, std::nullopt});
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl
