/*
 * Computes where extensions live and confines the folders the frontend names.
 * confine_extension_dir checks the form of a path, then compares the path and its parent with each
 * extension folder that extension_parent_dirs gathers from the settings and the mossbell folder.
 * The comparison also works for paths that do not exist yet.
 */
#include "extensions/extension_folders.h"

#include <fmt/format.h>

#include <algorithm>

#include "config/settings_store.h"
#include "config/data_root.h"
#include "utils/data_layout.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoVersion = "未指定铃苑版本，无法安装全局扩展";
constexpr std::string_view kOutside = "扩展目录不在铃苑的扩展文件夹内: {}";

// Every folder an extension may sit in directly, for the known installations.
std::vector<fs::path> extension_parent_dirs(App& app) {
  const fs::path data = current_data_layout().data();
  // Each call reads the settings afresh, taking the settings lock.
  const AppConfig config = load_app_config(app);
  std::vector<fs::path> dirs{user_extension_dir(data), user_extension_dir(data) / "third-party"};
  const fs::path data_root_user = data_root_user_extension_dir(app);
  dirs.push_back(data_root_user);
  dirs.push_back(data_root_user / "third-party");
  std::vector<fs::path> versions;
  for (const auto& item : config.local_mossbell_list) versions.push_back(version_dir_of(item, data));
  versions.push_back(version_dir_of(config.mossbell.version, data));
  std::error_code ec;
  // Every entry of <data>/mossbell is taken as an installation, whether or not the settings list
  // it; a listing error simply ends the loop.
  for (fs::directory_iterator it(data / "mossbell", ec), end; !ec && it != end; it.increment(ec))
    versions.push_back(it->path());
  for (const auto& v : versions) {
    dirs.push_back(builtin_extension_dir(v));
    dirs.push_back(builtin_extension_dir(v) / "third-party");
  }
  return dirs;
}

// Folders that need not exist yet compare by their resolved paths.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // equivalent fails with an error when either path is missing. The weakly canonical forms, which
  // resolve the existing leading part, are then compared.
  if (fs::equivalent(a, b, ec) && !ec) return true;
  const auto ra = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const auto rb = fs::weakly_canonical(b, ec);
  return !ec && ra == rb;
}

bool has_dot_parts(const fs::path& p) {
  return std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == "." || part == ".."; });
}

}  // namespace

fs::path user_extension_dir(const fs::path& data_dir) {
  return data_dir / "qv_data" / "default-user" / "extensions";
}

fs::path data_root_user_extension_dir(App& app) {
  return data_root_dir(app) / "default-user" / "extensions";
}

fs::path version_dir_of(const LocalBellItem& item, const fs::path& data_dir) {
  // A stored path wins over the version, even when the version is also set.
  if (!item.path.empty()) return fs::path(item.path);
  return data_dir / "mossbell" / item.version;
}

fs::path builtin_extension_dir(const fs::path& version_dir) {
  return version_dir / "public" / "scripts" / "extensions";
}

std::expected<fs::path, std::string> resolve_version_dir(const LocalBellItem& item,
                                                         const fs::path& data_dir) {
  if (item.path.empty() && item.version.empty()) return std::unexpected(std::string(kNoVersion));
  return version_dir_of(item, data_dir);
}

std::expected<fs::path, std::string> confine_extension_dir(App& app, std::string_view dir_path) {
  const auto refused = [&] { return std::unexpected(fmt::format(fmt::runtime(kOutside), dir_path)); };
  const fs::path dir(dir_path);
  const fs::path name = dir.filename();
  // A trailing separator gives an empty file name, so "/x/extensions/foo/" is refused.
  if (dir_path.find('\0') != std::string_view::npos || !dir.is_absolute() || name.empty() ||
      has_dot_parts(dir))
    return refused();
  std::error_code ec;
  // A link is refused even when it sits inside an extension folder.
  if (fs::is_symlink(fs::symlink_status(dir, ec))) return refused();
  const auto parents = extension_parent_dirs(app);
  bool inside = false;
  for (const auto& parent : parents) {
    // An extension folder itself (a third-party folder) is no extension.
    if (same_folder(dir, parent)) return refused();
    // Example: <data>/qv_data/default-user/extensions/foo passes through its parent.
    // .../extensions/third-party matches an extension folder itself, and .../extensions/foo/bar
    // matches no parent, so both are refused.
    inside = inside || same_folder(dir.parent_path(), parent);
  }
  if (!inside) return refused();
  return dir;
}

std::string extension_path_text(const fs::path& path) { return to_utf8_lossy(path.native()); }

}  // namespace mbl
