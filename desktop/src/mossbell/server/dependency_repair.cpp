/*
 * Repairs a server's missing npm packages. The request is checked against the current settings on
 * the blocking pool, guarded by a folder claim and handed to npm. Progress goes to the frontend as
 * process-log events. Each refusal comes back as a message in the settings' language.
 */
#include "mossbell/server/dependency_repair.h"

#include <fmt/ranges.h>

#include <algorithm>

#include "config/settings_store.h"
#include "mossbell/server/dependency_check.h"
#include "mossbell/server/known_installations.h"
#include "node/npm_missing.h"
#include "node/npm_package_name.h"
#include "utils/folder_claim.h"
#include "utils/language.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

using Answer = std::expected<void, std::string>;

constexpr Text kInstalling{"INFO: 正在安装运行时缺失包，请稍候：{}",
                           "INFO: Installing runtime missing packages: {}"};
constexpr Text kRepaired{"INFO: 缺失包修复完成，即将自动重启铃苑...",
                         "INFO: Missing packages repaired. Auto-restarting MossBell..."};
constexpr Text kUnknownFolder{"不是已知的铃苑安装目录：{}", "Not a known MossBell installation: {}"};
constexpr Text kAllPresent{"缺失包均已安装，重新安装无法修复：{}",
                           "The missing packages are all installed already; reinstalling cannot fix it: {}"};

// Checked on the blocking pool: the settings and the folders.
std::expected<void, std::string> check_request(const AppConfig& settings, Lang lang,
                                               const std::vector<std::string>& packages,
                                               const fs::path& folder) {
  // This check runs first, so an arbitrary folder sent by the frontend never reaches npm.
  if (!is_known_installation(settings, folder))
    return std::unexpected(say(kUnknownFolder, lang, folder.string()));
  // An invalid package spec counts as absent, so one such name is enough to keep the request from
  // being refused as "all present".
  const auto present = [&](const std::string& name) {
    return is_valid_npm_package_spec(name) && package_present(folder, name);
  };
  if (std::all_of(packages.begin(), packages.end(), present))
    return std::unexpected(say(kAllPresent, lang, fmt::join(packages, ", ")));
  return {};
}

}  // namespace

asio::awaitable<Answer> repair_missing_deps(App& app, std::vector<std::string> packages,
                                            std::string qv_dir) {
  const AppConfig settings = load_app_config(app);
  const Lang lang = message_language(settings.lang);
  if (packages.empty()) co_return Answer{};
  const fs::path folder(qv_dir);
  auto check = [&] { return check_request(settings, lang, packages, folder); };
  // The outer expected reports a failure to run the check on the pool; the inner one carries the
  // check's own refusal.
  auto checked = co_await spawn_blocking(app.runtime(), std::move(check));
  if (!checked) co_return std::unexpected(checked.error());
  if (!*checked) co_return std::unexpected(checked->error());
  // The claim object stays alive until the coroutine returns, which covers the whole npm run.
  const auto claim = FolderClaim::take(folder);
  if (!claim) co_return std::unexpected(say(kFolderBusy, lang, folder.string()));

  app.emit(events::kProcessLog, Json(say(kInstalling, lang, fmt::join(packages, ", "))));
  auto installed = co_await install_missing_packages(app, folder, packages);
  if (!installed) co_return installed;
  app.emit(events::kProcessLog, Json(say(kRepaired, lang)));
  app.emit(events::kBellDepRepaired, nullptr);
  co_return Answer{};
}

}  // namespace mbl
