/*
 * Decides which source folders a migration may read: only the "data" subfolders of the settings'
 * listed installations that exist as folders. first_unlisted_source passes both those folders and
 * each requested path through resolved_path before comparing, and returns the first request that
 * is empty or matches none of them, so the caller can reject it.
 */
#include "mossbell/migration/migration_sources.h"

#include <algorithm>

#include "mossbell/bellconfig/config_file.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  // A filesystem error while checking counts as "not a folder" instead of throwing.
  return fs::is_directory(path, ec) && !ec;
}

}  // namespace

std::vector<ListedDataFolder> listed_data_folders(const AppConfig& config) {
  std::vector<ListedDataFolder> out;
  for (const auto& item : config.local_mossbell_list) {
    if (item.path.empty()) continue;
    fs::path data = fs::path(item.path) / "data";
    if (is_folder(data)) out.push_back({item, std::move(data)});
  }
  return out;
}

std::optional<std::string> first_unlisted_source(const std::vector<std::string>& paths,
                                                 const AppConfig& config) {
  std::vector<fs::path> listed;
  for (const auto& folder : listed_data_folders(config)) listed.push_back(resolved_path(folder.data));
  for (const auto& path : paths)
    if (path.empty() || std::find(listed.begin(), listed.end(), resolved_path(path)) == listed.end()) return path;
  return std::nullopt;
}

}  // namespace mbl
