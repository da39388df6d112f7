/*
 * Carries out the per-extension commands: enabling or disabling by renaming the manifest, setting
 * its auto_update flag, deleting the folder, and opening folders in the system file manager. Each
 * command that takes a folder from the frontend first passes it through confine_extension_dir and
 * uses only the returned path. The enabled state lives in the manifest's file name, manifest.json
 * or manifest.json.disable.
 */
#include "extensions/extension_switches.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "extensions/extension_folders.h"
#include "platform/opener.h"
#include "types/json_parse.h"
#include "utils/file_write.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "utils/debug_quote.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDirMissing = "扩展目录不存在";
constexpr std::string_view kNoManifestFile = "未找到清单文件";
constexpr std::string_view kNoManifest = "扩展清单不存在";
constexpr std::string_view kNoGlobalVersion = "未指定铃苑版本，无法打开全局扩展目录";

bool exists_at(const fs::path& p) {
  std::error_code ec;
  // The link itself is tested, so a broken link still counts as present.
  return fs::exists(fs::symlink_status(p, ec));
}

std::expected<void, std::string> rename_manifest(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return {};
  LOG_ERROR(log::kExtensions, "重命名 manifest 失败: {}", ec.message());
  return std::unexpected(ec.message());
}

std::expected<std::string, std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The error text comes from errno as the failed open left it.
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  // Invalid UTF-8 is refused before the JSON parse sees it.
  if (!is_valid_utf8(text.str())) return std::unexpected("stream did not contain valid UTF-8");
  return text.str();
}

std::expected<void, std::string> open_folder(const fs::path& dir) {
  return platform::open_with_system(dir.string());
}

}  // namespace

std::expected<void, std::string> toggle_extension_enable(App& app, std::string id, bool enable,
                                                         std::string dir_path) {
  LOG_INFO(log::kExtensions, "切换扩展启用状态: id={}, enable={}, dir={}", id, enable, dir_path);
  auto dir = confine_extension_dir(app, dir_path);
  if (!dir) return std::unexpected(dir.error());
  if (!exists_at(*dir)) {
    LOG_WARN(log::kExtensions, "扩展目录不存在: {}", debug_quote(dir->string()));
    return std::unexpected(std::string(kDirMissing));
  }
  const fs::path on = *dir / "manifest.json";
  const fs::path off = *dir / "manifest.json.disable";
  // Enabling moves .disable to manifest.json and disabling does the reverse; from is the name that
  // must exist.
  const fs::path& from = enable ? off : on;
  const fs::path& to = enable ? on : off;
  // When both names exist, the rename replaces the target file, as a file rename does.
  if (exists_at(from)) return rename_manifest(from, to);
  // The manifest is already in the requested state, so there is nothing to rename, and that counts
  // as success.
  if (exists_at(to)) return {};
  LOG_WARN(log::kExtensions, "未找到清单文件 ({})", enable ? "启用操作" : "禁用操作");
  return std::unexpected(std::string(kNoManifestFile));
}

std::expected<void, std::string> toggle_extension_auto_update(App& app, std::string id,
                                                              bool auto_update,
                                                              std::string dir_path) {
  LOG_INFO(log::kExtensions, "切换扩展自动更新状态: id={}, auto_update={}, dir={}", id,
           auto_update, dir_path);
  auto dir = confine_extension_dir(app, dir_path);
  if (!dir) return std::unexpected(dir.error());
  const fs::path off = *dir / "manifest.json.disable";
  // The flag is written into whichever manifest is present, manifest.json first. The file keeps
  // its name, so the enabled state does not change.
  const fs::path file = exists_at(*dir / "manifest.json") ? *dir / "manifest.json" : off;
  if (!exists_at(file)) {
    LOG_WARN(log::kExtensions, "扩展清单不存在: {}", debug_quote(off.string()));
    return std::unexpected(std::string(kNoManifest));
  }
  auto text = read_text(file);
  if (!text) {
    LOG_ERROR(log::kExtensions, "读取 manifest 失败: {}", text.error());
    return std::unexpected(text.error());
  }
  auto value = parse_json(*text);
  if (!value) {
    LOG_ERROR(log::kExtensions, "解析 manifest JSON 失败: {}", value.error());
    return std::unexpected(value.error());
  }
  // A manifest that parses but is not an object is written back unchanged, only re-formatted.
  if (value->is_object()) (*value)["auto_update"] = auto_update;
  // A crash during the write must not leave half a manifest behind.
  if (auto written = write_file_atomically(file, write_pretty(*value)); !written) {
    LOG_ERROR(log::kExtensions, "写入 manifest 失败: {}", written.error().message());
    return std::unexpected(written.error().message());
  }
  return {};
}

std::expected<void, std::string> delete_extension(App& app, std::string id, std::string dir_path) {
  LOG_INFO(log::kExtensions, "删除扩展: id={}, dir={}", id, dir_path);
  auto dir = confine_extension_dir(app, dir_path);
  if (!dir) return std::unexpected(dir.error());
  if (!exists_at(*dir)) {
    LOG_WARN(log::kExtensions, "要删除的扩展目录不存在: {}", debug_quote(dir->string()));
    return std::unexpected(std::string(kDirMissing));
  }
  std::error_code ec;
  // The folder passed confinement, which refuses a link, and exists, so removal starts at a real
  // folder directly inside an extension folder.
  fs::remove_all(*dir, ec);
  if (ec) {
    LOG_ERROR(log::kExtensions, "删除扩展目录失败: {}", ec.message());
    return std::unexpected(ec.message());
  }
  return {};
}

std::expected<void, std::string> open_extension_folder(App& app, std::string scope,
                                                       LocalBellItem version) {
  fs::path dir;
  if (scope == "global") {
    // Only the version name is checked here; a path alone does not open the global folder.
    if (version.version.empty()) return std::unexpected(std::string(kNoGlobalVersion));
    // The global folder is not confined; it is built from the version item's path or version.
    dir = builtin_extension_dir(version_dir_of(version, current_data_layout().data()));
  } else {
    dir = data_root_user_extension_dir(app);
  }
  std::error_code ec;
  // A missing folder is created first, so the opener gets an existing folder; a creation error is
  // returned instead.
  if (!fs::exists(dir, ec)) fs::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  return open_folder(dir);
}

std::expected<void, std::string> open_specific_extension_folder(App& app, std::string dir_path) {
  auto dir = confine_extension_dir(app, dir_path);
  if (!dir) return std::unexpected(dir.error());
  if (!exists_at(*dir)) return std::unexpected(std::string(kDirMissing));
  return open_folder(*dir);
}

}  // namespace mbl
