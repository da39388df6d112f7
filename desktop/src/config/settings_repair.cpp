/*
 * Brings the selected-version entry of a parsed settings value into its current shape, and
 * supplies two checks for the settings load: folder identity, which decides whether a stored
 * installation path only restates the default folder and can be emptied, and the accelerator
 * prefix test.
 */
#include "config/settings_repair.h"

#include <vector>

#include "utils/white_space.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    const std::string name = part.string();
    // A leading "." is kept, so "./a" and "a" differ; later "." parts and the empty name a
    // trailing separator yields are dropped: "./a/./b/" gives ".", "a", "b".
    if (name.empty() || (name == "." && !out.empty())) continue;
    out.push_back(name);
  }
  return out;
}

}  // namespace

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea);
  const fs::path cb = fs::canonical(b, eb);
  // When either canonical form fails, as for a path that does not exist, the raw paths are
  // compared part by part, so a relative and an absolute path never match.
  if (!ea && !eb) return ca == cb;
  return components(a) == components(b);
}

void repair_selected_version(Json& value, const fs::path& config_path) {
  if (!value.is_object()) return;
  const auto mossbell = value.find("mossbell");
  if (mossbell == value.end() || !mossbell->is_object()) return;
  const auto selected = mossbell->find("version");
  if (selected == mossbell->end()) return;
  Json& item = *selected;
  if (item.is_string()) {
    Json upgraded = Json::object();
    upgraded["version"] = item.get<std::string>();
    upgraded["path"] = "";
    item = std::move(upgraded);
    return;
  }
  if (!item.is_object()) return;
  const auto path = item.find("path");
  const auto version = item.find("version");
  if (path == item.end() || version == item.end() || !path->is_string() || !version->is_string())
    return;
  const auto& stored = path->get_ref<const std::string&>();
  if (stored.empty()) return;
  fs::path base = config_path.parent_path();
  if (base.empty()) base = ".";
  // With the settings at data/config.json and version "1.2" this is data/mossbell/1.2.
  const fs::path default_folder = base / "mossbell" / version->get<std::string>();
  if (same_folder(stored, default_folder)) *path = "";
}

bool is_valid_accelerator_prefix(std::string_view url) {
  const std::string_view trimmed = trim_white_space(url);
  return (trimmed.starts_with("http://") || trimmed.starts_with("https://")) &&
         trimmed.size() >= 11 && trimmed.find('.') != std::string_view::npos;
}

}  // namespace mbl
