/*
 * Deletes one installed version. The coroutine checks the name and that the folder exists, then
 * hands removal to the blocking pool. There, "deleting" events go out, and either only the link is
 * removed or the folder tree is walked. Removal runs in two passes: a walk that removes what it
 * can, then remove_all for whatever stayed. A failing pool task and a failing removal are wrapped
 * in different localized texts.
 */
#include "mossbell/versions/version_delete.h"

#include <sys/stat.h>

#include <thread>

#include "config/settings_store.h"
#include "mossbell/versions/version_folders.h"
#include "types/results.h"
#include "utils/language.h"
#include "utils/log.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr Text kDeleting{"准备删除铃苑版本: {}", "Deleting version: {}"};
constexpr Text kNotFound{"版本 {} 不存在", "Version {} not found"};
constexpr Text kTaskFailed{"任务执行失败: {}", "Task failed: {}"};
constexpr Text kDeletionFailed{"删除失败: {}", "Deletion failed: {}"};
constexpr Text kDeleted{"版本 {} 删除成功", "Version {} deleted"};
constexpr Text kUnbindStart{"开始解绑版本 {}...", "Unbinding version {}..."};
constexpr Text kDeleteStart{"开始删除版本 {}...", "Deleting version {}..."};
constexpr Text kEntryDeleted{"已删除：{}/{}", "Deleted: {}/{}"};
constexpr Text kUnbound{"版本 {} 解绑成功", "Version {} unbound"};
constexpr Text kAllDeleted{"版本 {} 已全部删除", "Version {} deleted"};

void report(App& app, double progress, std::string log) {
  app.emit(events::kInstallProgress, to_json(InstallProgress{"deleting", progress, std::move(log)}));
}

// A link is removed as an entry of its own; what it points to stays.
void remove_link(const fs::path& link) {
  std::error_code ec;
  fs::remove(link, ec);
}

void remove_file(const fs::path& file) {
  std::error_code ec;
  // remove returning false with no error means the file was already gone; only a real failure goes
  // on to the permission retry.
  if (fs::remove(file, ec) || !ec) return;
  const auto perms = fs::symlink_status(file, ec).permissions();
  // Only a file whose owner-write bit is clear is retried: the bit is added and removal tried once
  // more. Any other failure is left for the later remove_all.
  if (ec || (perms & fs::perms::owner_write) != fs::perms::none) return;
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
  fs::remove(file, ec);
}

// Removes what it can and reports nothing; the tree removal afterwards
// names what is left.
void walk_dir_recursive(const fs::path& folder) {
  std::error_code ec;
  // symlink_status keeps a link to a folder from being entered as a folder.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    // Links are removed as entries and never followed, so a linked folder inside a version keeps
    // its contents.
    if (fs::is_symlink(status)) remove_link(it->path());
    else if (fs::is_directory(status)) walk_dir_recursive(it->path());
    else remove_file(it->path());
  }
  // This fails while entries remain; the error is dropped, and the caller checks afterwards what
  // is left.
  fs::remove(folder, ec);
}

std::vector<std::string> direct_entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

// The blocking half: events, pauses and removal.
std::expected<void, std::string> delete_version_tree(App& app, const fs::path& target,
                                                     const std::string& version, Lang lang) {
  const bool link = is_link(target);
  report(app, 0.1, say(link ? kUnbindStart : kDeleteStart, lang, version));
  std::this_thread::sleep_for(100ms);
  if (link) {
    remove_link(target);
    report(app, 1.0, say(kUnbound, lang, version));
    return {};
  }
  const auto names = direct_entries(target);
  // The listing only paces progress events before any removal starts. With 4 entries the events
  // carry 0.3, 0.425, 0.55 and 0.675, each 15 ms apart.
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::this_thread::sleep_for(15ms);
    const double share = static_cast<double>(i) / static_cast<double>(names.size());
    report(app, 0.3 + 0.5 * share, say(kEntryDeleted, lang, version, names[i]));
  }
  walk_dir_recursive(target);
  // False once the walk removed the folder. remove_all is the second pass, and its error is the
  // only one reported.
  if (exists_through_links(target)) {
    std::error_code ec;
    fs::remove_all(target, ec);
    if (ec) return std::unexpected(ec.message());
  }
  report(app, 1.0, say(kAllDeleted, lang, version));
  return {};
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> delete_mossbell_version(App& app,
                                                                          std::string version) {
  const Lang lang = message_language(load_app_config(app).lang);
  LOG_INFO(log::kMossbell, "{}", say(kDeleting, lang, version));
  // The name is judged before the disk is asked anything: "." or ".."
  // would name the versions folder or the data folder.
  if (!is_valid_version_name(version)) co_return std::unexpected(say(kInvalidVersionName, lang));
  const auto target = version_dir(version);
  if (!exists_through_links(target)) co_return std::unexpected(say(kNotFound, lang, version));
  auto work = [&app, target, version, lang] { return delete_version_tree(app, target, version, lang); };
  auto done = co_await spawn_blocking(app.runtime(), std::move(work));
  if (!done) co_return std::unexpected(say(kTaskFailed, lang, done.error()));
  if (!*done) co_return std::unexpected(say(kDeletionFailed, lang, done->error()));
  LOG_INFO(log::kMossbell, "{}", say(kDeleted, lang, version));
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl
