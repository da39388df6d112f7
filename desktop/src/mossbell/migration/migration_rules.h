#pragma once
// The rules that the conflict scan and the copy of the resource migration
// share: which files of a source data folder are migrated, under which
// relative path and category.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mbl {

using CategorySet = std::unordered_set<std::string>;

// The label of a relative path ("default-user/characters/a.png" is "角色卡");
// a folder without a label is its own category.
std::string migration_category(std::string_view rel_path);
// The fixed skip list: _webpack, cookie-secret.txt, the built-in default
// character and the top-level extensions folder.
bool is_migration_skipped_path(std::string_view rel_path);
bool is_category_excluded(std::string_view rel_path, const CategorySet& excluded);

// One set per source, by index; a source without an entry excludes nothing.
std::vector<CategorySet> exclusion_sets(
    const std::optional<std::vector<std::vector<std::string>>>& per_source, std::size_t sources);

struct MigrationFile {
  std::filesystem::path source;
  std::string rel_path;
  std::filesystem::path destination;
  std::uint64_t size = 0;  // 0 when the walk cannot tell
};

struct MigrationWalk {
  std::vector<MigrationFile> files;
  // The first folder or entry that could not be read, with the system's text.
  std::optional<std::string> error;
};

// The regular files of `source` that may be migrated, depth-first in the
// file system's order. Symbolic links are never followed nor copied, so
// nothing outside the source is reached. A missing source gives nothing.
MigrationWalk walk_migration_source(const std::filesystem::path& source,
                                    const std::filesystem::path& target,
                                    const CategorySet& excluded);

// Whether a source folder is the target folder itself.
bool is_same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace mbl
