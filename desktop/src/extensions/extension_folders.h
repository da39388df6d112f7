#pragma once
// Where the extensions of a MossBell installation live. User extensions sit
// in the global data folder whatever the data mode; the installation's own
// (built-in) extensions and the ones added to it sit in its public/scripts.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app.h"
#include "types/settings_records.h"

namespace mbl {

// <data>/qv_data/default-user/extensions
std::filesystem::path user_extension_dir(const std::filesystem::path& data_dir);
// <data root>/default-user/extensions (follows the data mode in the settings)
std::filesystem::path data_root_user_extension_dir(App& app);
// The item's `path`, else <data>/mossbell/<version> (no version required).
std::filesystem::path version_dir_of(const LocalBellItem& item, const std::filesystem::path& data_dir);
// <version folder>/public/scripts/extensions
std::filesystem::path builtin_extension_dir(const std::filesystem::path& version_dir);

// The version folder, or "未指定铃苑版本，无法安装全局扩展" when the item
// names neither a path nor a version.
std::expected<std::filesystem::path, std::string> resolve_version_dir(
    const LocalBellItem& item, const std::filesystem::path& data_dir);

// A folder the frontend names must be a direct sub-folder (not a link) of
// one of the extension folders of a known installation: otherwise a
// command could rename, rewrite or delete anything on the disk. The folder
// itself need not exist. The error is the refusal text.
std::expected<std::filesystem::path, std::string> confine_extension_dir(App& app,
                                                                        std::string_view dir_path);

// A path as text for the frontend; bytes that are no UTF-8 become U+FFFD.
std::string extension_path_text(const std::filesystem::path& path);

}  // namespace mbl
