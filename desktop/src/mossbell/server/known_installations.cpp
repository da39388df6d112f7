/*
 * Collects the known installation folders: the selected version, the settings' list and the
 * installed version names. Each is resolved so that different spellings of one folder compare
 * equal. is_known_installation resolves the requested folder the same way and searches that list.
 */
#include "mossbell/server/known_installations.h"

#include <algorithm>

#include "mossbell/versions/version_folders.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& folder) {
  std::error_code ec;
  auto path = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  // If resolution fails, the purely lexical form is used, so comparison still works, only without
  // link resolution.
  return ec ? folder.lexically_normal() : path;
}

void add(std::vector<fs::path>& out, const fs::path& folder) {
  const auto path = resolved(folder);
  if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
}

}  // namespace

fs::path installation_folder(const LocalBellItem& item) {
  return item.path.empty() ? version_dir(item.version) : fs::path(item.path);
}

std::vector<fs::path> known_installations(const AppConfig& settings) {
  std::vector<fs::path> out;
  if (!settings.mossbell.version.version.empty())
    add(out, installation_folder(settings.mossbell.version));
  for (const auto& item : settings.local_mossbell_list)
    if (!item.path.empty() || !item.version.empty()) add(out, installation_folder(item));
  for (const auto& name : installed_version_names(versions_dir())) add(out, version_dir(name));
  return out;
}

bool is_known_installation(const AppConfig& settings, const fs::path& folder) {
  if (folder.empty()) return false;
  const auto wanted = resolved(folder);
  const auto known = known_installations(settings);
  return std::find(known.begin(), known.end(), wanted) != known.end();
}

}  // namespace mbl
