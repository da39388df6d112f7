#include "mossbell/versions/dependency_install.h"

#include <fmt/format.h>

#include "config/settings_store.h"
#include "installer/install_progress.h"
#include "mossbell/versions/default_user_data.h"
#include "mossbell/versions/version_folders.h"
#include "node/npm_install.h"
#include "utils/folder_claim.h"
#include "utils/language.h"

// g++ 12 inlines asio's recycling allocator of coroutine frames here and
// then takes its blocks for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every awaited call whose arguments are built in place is named on the
// line before its co_await: g++ 12 destroys such argument temporaries of a
// co_await expression twice.

namespace mbl {
namespace {

namespace fs = std::filesystem;

constexpr Text kFailed{"安装依赖失败: {}", "Failed to install dependencies: {}"};
constexpr Text kDone{"依赖安装完成！", "Dependency installation complete!"};

bool names_a_path(std::string_view version) { return version.find_first_of("/\\:") != std::string_view::npos; }

// The folder the argument names; none for a name that cannot be an entry of
// the versions folder ("..", for one, would name the data folder).
std::optional<fs::path> target_folder(const std::string& version) {
  if (names_a_path(version)) return fs::path(version);
  if (!is_valid_version_name(version)) return std::nullopt;
  return version_dir(version);
}

// The folder's claim is held until the end.
asio::awaitable<void> run_dependency_install(App& app, [[maybe_unused]] FolderClaim claim, fs::path folder,
                                             std::string version, Lang lang) {
  auto npm = install_folder_dependencies(app, folder, lang);
  if (!co_await std::move(npm)) co_return;
  const std::string user_version =
      names_a_path(version) ? package_version(folder / "package.json").value_or("unknown") : version;
  // Without the file MossBell runs its own first-run setup: a failure here
  // costs the user that screen, not the install.
  (void)ensure_default_user_data(app, user_version);
  emit_progress(app, events::kInstallProgress, "done", 1.0, say(kDone, lang));
}

}  // namespace

asio::awaitable<bool> install_folder_dependencies(App& app, fs::path folder, Lang lang) {
  auto npm = run_npm_install(app, std::move(folder));
  auto installed = co_await std::move(npm);
  if (installed) co_return true;
  emit_progress(app, events::kInstallProgress, "error", 0.0, say(kFailed, lang, installed.error()));
  co_return false;
}

asio::awaitable<std::expected<void, std::string>> install_mossbell_dependencies(App& app,
                                                                                std::string version) {
  const auto folder = target_folder(version);
  if (!folder || !exists_through_links(*folder))
    co_return std::unexpected(fmt::format("Version/Path {} not found", version));
  const Lang lang = message_language(load_app_config(app).lang);
  auto claim = FolderClaim::take(*folder);
  if (!claim) co_return std::unexpected(say(kFolderBusy, lang, folder->string()));
  app.runtime().spawn(run_dependency_install(app, std::move(*claim), *folder, std::move(version), lang));
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl
