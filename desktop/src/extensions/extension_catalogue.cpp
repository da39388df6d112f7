/*
 * Turns the extension folders of one installation into the records the extensions page shows.
 * list_extensions scans up to four folders in a fixed order through scan_extension_dir, and
 * read_entry builds one record per sub-folder from its manifest. get_extensions runs that scan on
 * the blocking pool and returns the records as a JSON array.
 */
#include "extensions/extension_catalogue.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "async/runtime.h"
#include "extensions/extension_folders.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_utf8_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string bytes = text.str();
  // Bytes that are not UTF-8 count as unreadable, so such a manifest drops the whole extension
  // from the list.
  if (!is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::optional<ExtensionInfo> read_entry(const fs::directory_entry& entry, bool is_system,
                                        const std::string& scope) {
  std::error_code ec;
  const auto status = entry.symlink_status(ec);
  // The link itself is tested, so a symbolic link to a folder is not listed.
  if (ec || !fs::is_directory(status)) return std::nullopt;
  const std::string name = entry.path().filename().string();
  // Inside the built-in folder, third-party holds added extensions and is scanned on its own; it
  // is not an extension.
  if (is_system && name == "third-party") return std::nullopt;
  const fs::path enabled_file = entry.path() / "manifest.json";
  const bool enabled = fs::exists(enabled_file, ec);
  // manifest.json marks the extension enabled and wins when both files exist; the extension is
  // disabled only when manifest.json.disable alone is present.
  const fs::path file = enabled ? enabled_file : entry.path() / "manifest.json.disable";
  if (!enabled && !fs::exists(file, ec)) return std::nullopt;
  const auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  auto manifest = read_extension_manifest_lenient(*text);
  if (!manifest) return std::nullopt;
  // The id is the folder name; has_git is true for a .git entry of any kind, tested without
  // following a link.
  return ExtensionInfo{extension_path_text(entry.path().filename()), std::move(*manifest),
                       extension_path_text(entry.path()),           enabled,
                       is_system,                         scope,
                       fs::exists(fs::symlink_status(entry.path() / ".git", ec))};
}

std::string names_debug(const std::vector<ExtensionInfo>& list) {
  std::string out = "[";
  for (const auto& info : list) {
    // The separator goes before every name but the first: two entries give ["A", "B"].
    if (out.size() > 1) out += ", ";
    out += fmt::format("\"{}\"", info.manifest.display_name.value_or(info.id));
  }
  return out + "]";
}

std::string duration_debug(std::chrono::steady_clock::duration d) {
  const double ms = std::chrono::duration<double, std::milli>(d).count();
  // 1500 ms prints as "1.5s", 250.5 ms as "250.5ms".
  if (ms >= 1000.0) return fmt::format("{}s", ms / 1000.0);
  return fmt::format("{}ms", ms);
}

}  // namespace

Json extension_info_json(const ExtensionInfo& info) {
  Json out = Json::object();
  out["id"] = info.id;
  out["manifest"] = to_json(info.manifest);
  out["dir_path"] = info.dir_path;
  out["enabled"] = info.enabled;
  out["is_system"] = info.is_system;
  out["scope"] = info.scope;
  out["has_git"] = info.has_git;
  return out;
}

void scan_extension_dir(const fs::path& dir, bool is_system, const std::string& scope,
                        std::vector<ExtensionInfo>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  // An error while advancing ends the scan; the entries already appended stay in out.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    if (auto info = read_entry(*it, is_system, scope)) out.push_back(std::move(*info));
  }
}

std::vector<ExtensionInfo> list_extensions(const LocalBellItem& version, const fs::path& data_dir) {
  std::vector<ExtensionInfo> list;
  const fs::path user = user_extension_dir(data_dir);
  scan_extension_dir(user, false, "user", list);
  // The third-party folder is scanned whether or not it exists; a missing one adds nothing.
  scan_extension_dir(user / "third-party", false, "user", list);
  const fs::path builtin = builtin_extension_dir(version_dir_of(version, data_dir));
  std::error_code ec;
  if (fs::exists(fs::status(builtin, ec))) {
    scan_extension_dir(builtin, true, "global", list);
    // Extensions added to an installation are listed as global, but not as system ones.
    scan_extension_dir(builtin / "third-party", false, "global", list);
  }
  return list;
}

asio::awaitable<std::expected<Json, std::string>> get_extensions(App& app, LocalBellItem version) {
  LOG_INFO(log::kExtensions, "获取扩展列表，当前铃苑版本: {}", version.version);
  auto scan = [version] {
    const auto started = std::chrono::steady_clock::now();
    auto list = list_extensions(version, current_data_layout().data());
    LOG_INFO(log::kExtensions, "共获取到 {} 个扩展: {}, 耗时: {}", list.size(), names_debug(list),
             duration_debug(std::chrono::steady_clock::now() - started));
    Json out = Json::array();
    for (const auto& info : list) out.push_back(extension_info_json(info));
    return out;
  };
  auto result = co_await spawn_blocking(app.runtime(), std::move(scan));
  // A failure of the blocking task is logged and passed on unchanged to the caller.
  if (!result) LOG_ERROR(log::kExtensions, "获取扩展列表失败: {}", result.error());
  co_return result;
}

}  // namespace mbl
