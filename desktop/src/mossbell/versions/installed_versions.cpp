/*
 * Reports on the versions folder. It gives the installed names, each version's dependency and link
 * flags, the selected installation with its package.json version, and whether the folder holds
 * anything but two placeholder files. The name and info commands and get_bell_version run their
 * scans through spawn_blocking and log how long they took with elapsed_text. check_mossbell_empty
 * and check_local_bell_dependencies do their file checks on the calling coroutine.
 */
#include "mossbell/versions/installed_versions.h"

#include <fmt/format.h>

#include "config/settings_store.h"
#include "mossbell/versions/version_folders.h"
#include "utils/language.h"
#include "utils/log.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Text kListing{"获取已安装的铃苑版本列表", "Getting installed MossBell version list"};
constexpr Text kNoFolder{"铃苑目录不存在，返回空列表, 耗时: {}", "MossBell directory not found, elapsed: {}"};
constexpr Text kFound{"找到已安装的版本: {}, 耗时: {}", "Found versions: {}, elapsed: {}"};
constexpr Text kInfo{"获取到版本详细信息, 耗时: {}", "Got version info, elapsed: {}"};
constexpr Text kEmpty{"铃苑目录检查结果: isEmpty={}", "MossBell directory isEmpty={}"};

// Names are put in double quotes without escaping: {a, b} gives ["a", "b"], and no names gives [].
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '"' + names[i] + '"';
  }
  return out + "]";
}

std::string elapsed_since(Clock::time_point start) { return elapsed_text(Clock::now() - start); }

std::vector<std::string> list_names(Lang lang) {
  const auto start = Clock::now();
  const auto dir = versions_dir();
  std::error_code ec;
  // A status error counts as a missing folder, so the caller gets an empty list.
  if (!fs::exists(fs::status(dir, ec))) {
    LOG_INFO(log::kMossbell, "{}", say(kNoFolder, lang, elapsed_since(start)));
    return {};
  }
  auto names = installed_version_names(dir);
  LOG_INFO(log::kMossbell, "{}", say(kFound, lang, quoted_list(names), elapsed_since(start)));
  return names;
}

std::vector<InstalledVersionInfo> list_infos(Lang lang) {
  const auto start = Clock::now();
  const auto dir = versions_dir();
  std::error_code ec;
  if (!fs::exists(fs::status(dir, ec))) return {};
  std::vector<InstalledVersionInfo> out;
  // installed_version_names decides which entries count; each one gets its folder's dependency and
  // link flags.
  for (auto& name : installed_version_names(dir)) {
    const auto folder = dir / name;
    out.push_back({name, has_dependencies(folder), is_link(folder)});
  }
  LOG_INFO(log::kMossbell, "{}", say(kInfo, lang, elapsed_since(start)));
  return out;
}

std::expected<LocalBellItem, std::string> selected_installation(App& app) {
  auto item = load_app_config(app).mossbell.version;
  // These two error texts are Chinese whatever the language setting.
  if (item.version.empty()) return std::unexpected("未设置");
  // A stored path takes precedence over the entry in the versions folder.
  const fs::path folder = item.path.empty() ? version_dir(item.version) : fs::path(item.path);
  if (!exists_through_links(folder)) return std::unexpected("未安装");
  // A readable package.json version replaces the stored one; otherwise the stored version is
  // returned as it is.
  if (auto version = package_version(folder / "package.json")) item.version = std::move(*version);
  return item;
}

// None when the folder is missing or cannot be listed.
std::optional<bool> versions_folder_empty() {
  std::error_code ec;
  fs::directory_iterator it(versions_dir(), ec), end;
  // A folder that cannot be opened, such as one that does not exist, gives none here.
  if (ec) return std::nullopt;
  // increment(ec) ends the loop on an iteration error, and the entries seen so far decide the
  // answer.
  for (; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    // Only these two names are ignored; any other entry, file or folder, makes the folder
    // non-empty.
    if (name != ".DS_Store" && name != ".gitkeep") return false;
  }
  return true;
}

}  // namespace

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
  const double ns = static_cast<double>(elapsed.count());
  // The largest unit reached is used: 2,500,000 ns gives "2.5ms", while 999 ns stays the integer
  // count "999ns".
  if (ns >= 1e9) return fmt::format("{}s", ns / 1e9);
  if (ns >= 1e6) return fmt::format("{}ms", ns / 1e6);
  if (ns >= 1e3) return fmt::format("{}µs", ns / 1e3);
  return fmt::format("{}ns", elapsed.count());
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>> get_installed_mossbell_versions(
    App& app) {
  const Lang lang = message_language(load_app_config(app).lang);
  LOG_INFO(log::kMossbell, "{}", say(kListing, lang));
  auto work = [lang] { return list_names(lang); };
  co_return co_await spawn_blocking(app.runtime(), std::move(work));
}

asio::awaitable<std::expected<std::vector<InstalledVersionInfo>, std::string>>
get_installed_versions_info(App& app) {
  const Lang lang = message_language(load_app_config(app).lang);
  auto work = [lang] { return list_infos(lang); };
  co_return co_await spawn_blocking(app.runtime(), std::move(work));
}

asio::awaitable<std::expected<LocalBellItem, std::string>> get_bell_version(App& app) {
  auto work = [&app] { return selected_installation(app); };
  auto done = co_await spawn_blocking(app.runtime(), std::move(work));
  if (!done) co_return std::unexpected(done.error());
  co_return std::move(*done);
}

asio::awaitable<bool> check_mossbell_empty(App& app) {
  const Lang lang = message_language(load_app_config(app).lang);
  const auto empty = versions_folder_empty();
  // A missing or unlistable folder counts as empty and is not logged.
  if (!empty) co_return true;
  LOG_INFO(log::kMossbell, "{}", say(kEmpty, lang, *empty ? "true" : "false"));
  co_return *empty;
}

asio::awaitable<bool> check_local_bell_dependencies(std::string path) {
  co_return has_dependencies(fs::path(path));
}

}  // namespace mbl
