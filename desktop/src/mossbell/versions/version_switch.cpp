/*
 * Two operations on installations. Switching stores a LocalBellItem as the selected version once
 * its folder is found to exist. Linking reads a chosen package.json through type, size and UTF-8
 * checks, takes its version string, and points data/mossbell/<version> at the file's folder,
 * refusing to replace a real folder. Both coroutines load the message language and then answer
 * without suspending.
 */
#include "mossbell/versions/version_switch.h"

#include <fstream>
#include <sstream>

#include "config/settings_store.h"
#include "mossbell/versions/version_folders.h"
#include "mossbell/versions/version_link.h"
#include "types/json_parse.h"
#include "utils/language.h"
#include "utils/log.h"
#include "platform/utf8.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;

constexpr Text kSwitching{"切换铃苑版本到: {}", "Switching version to: {}"};
constexpr Text kPathMissing{"版本 {} 的路径不存在", "Version path for {} not found"};
constexpr Text kNoFile{"文件不存在", "File does not exist"};
constexpr Text kNoParent{"无法获取父目录", "Cannot get parent directory"};
constexpr Text kNotRegular{"不是普通文件", "Not a regular file"};
constexpr Text kTooLarge{"文件过大", "File too large"};
constexpr Text kNotUtf8{"文件不是有效的 UTF-8 文本", "File is not valid UTF-8 text"};
constexpr Text kNoVersionField{"在 package.json 中未找到 version 字段",
                               "Version field not found in package.json"};
constexpr Text kNotALink{"该版本已存在且不是链接目录，请先手动删除",
                         "Version already exists and is not a link, please delete it first"};
constexpr Text kLinkFailed{"创建目录链接失败", "Failed to create directory junction"};

std::expected<void, std::string> select_installation(App& app, const LocalBellItem& item, Lang lang) {
  LOG_INFO(log::kMossbell, "{}", say(kSwitching, lang, item.version));
  // An item without its own path names an entry of the versions folder.
  if (item.path.empty() && !is_valid_version_name(item.version))
    return std::unexpected(say(kInvalidVersionName, lang));
  // An item with a path is used as given, and its version string is not checked as a name. The
  // only test is that the path exists.
  const fs::path folder = item.path.empty() ? version_dir(item.version) : fs::path(item.path);
  if (!exists_through_links(folder)) {
    const auto text = say(kPathMissing, lang, item.version);
    LOG_ERROR(log::kMossbell, "{}", text);
    return std::unexpected(text);
  }
  // Changed under the store's lock: a save of other keys meanwhile is kept.
  return update_app_config(app, [&item](AppConfig& config) {
    // The whole item, path included, replaces the stored selection.
    config.mossbell.version = item;
    return true;
  });
}

// The whole file as UTF-8 text. A FIFO, a device or a huge file is refused
// before it is opened, so nothing can hang or fill the memory.
std::expected<std::string, std::string> read_package_text(const fs::path& file, Lang lang) {
  std::error_code ec;
  const auto status = fs::status(file, ec);
  // status follows links, so a link to a regular file is read. A missing or unreadable path fails
  // the regular-file test below.
  if (fs::is_directory(status)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  if (!fs::is_regular_file(status)) return std::unexpected(say(kNotRegular, lang));
  const auto size = fs::file_size(file, ec);
  if (ec) return std::unexpected(ec.message());
  if (size > kMaxPackageJsonBytes) return std::unexpected(say(kTooLarge, lang));
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::make_error_code(std::errc::permission_denied).message());
  std::ostringstream text;
  text << in.rdbuf();
  if (!is_valid_utf8(text.str())) return std::unexpected(say(kNotUtf8, lang));
  return text.str();
}

std::expected<std::string, std::string> read_link_version(const fs::path& file, Lang lang) {
  auto text = read_package_text(file, lang);
  if (!text) return std::unexpected(text.error());
  auto parsed = parse_json(*text);
  if (!parsed) return std::unexpected(parsed.error());
  // A JSON value that is not an object, such as an array, gets the same missing-field refusal as
  // an object without "version".
  const auto it = parsed->is_object() ? parsed->find("version") : parsed->end();
  if (it == parsed->end() || !it->is_string()) return std::unexpected(say(kNoVersionField, lang));
  auto version = it->get<std::string>();
  // The version becomes a folder name, so it must pass the install name rule: a "version" of
  // "../x" is refused.
  if (!is_valid_version_name(version)) return std::unexpected(say(kInvalidVersionName, lang));
  return version;
}

std::expected<std::string, std::string> link_installation(const fs::path& file, Lang lang) {
  if (!exists_through_links(file)) return std::unexpected(say(kNoFile, lang));
  const auto source = file.parent_path();
  if (source.empty()) return std::unexpected(say(kNoParent, lang));
  auto version = read_link_version(file, lang);
  if (!version) return version;
  std::error_code ec;
  fs::create_directories(versions_dir(), ec);
  if (ec) return std::unexpected(ec.message());
  const auto target = version_dir(*version);
  // Any existing entry, links followed, means replace. A dangling link does not count as existing,
  // so creating without replace then fails on it.
  const bool replace = exists_through_links(target);
  if (replace && !is_link(target)) return std::unexpected(say(kNotALink, lang));
  // The target is made absolute so the link does not resolve relative to the versions folder. The
  // link's error code is replaced by a fixed text.
  if (!make_version_link(fs::absolute(source, ec), target, replace))
    return std::unexpected(say(kLinkFailed, lang));
  // The answer is the version name read from the file; the selection in the config is left
  // unchanged.
  return version;
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> switch_mossbell_version(App& app,
                                                                          LocalBellItem version) {
  const Lang lang = message_language(load_app_config(app).lang);
  co_return select_installation(app, version, lang);
}

asio::awaitable<std::expected<std::string, std::string>> link_existing_mossbell(
    App& app, std::string package_json_path) {
  const Lang lang = message_language(load_app_config(app).lang);
  co_return link_installation(fs::path(package_json_path), lang);
}

}  // namespace mbl
