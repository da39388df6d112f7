/*
 * Installs the launcher's own Git by turning a GitPackage into a RuntimeInstall and handing that
 * to install_runtime. Messages are chosen in the configured language, and the configured GitHub
 * and network proxies go with the request. The package's pinned SHA-256 is passed along, and the
 * target folder is data/git.
 */
#include "git/git_install.h"

#include "config/settings_store.h"
#include "installer/runtime_install.h"
#include "installer/tool_install_state.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"

namespace mbl {
namespace {

constexpr Text kNoBundledGit{
    "当前系统无法安装内置 Git，请使用系统的包管理器安装 git（例如 sudo apt install git）。",
    "A bundled Git cannot be installed on this system. Please install git with your system's package manager "
    "(for example: sudo apt install git)."};
constexpr Text kStart{"开始下载 MinGit (轻量版 Git)...", "Downloading MinGit (Lightweight Git)..."};
constexpr Text kExtracting{"下载完成，正在解压 MinGit...", "Download complete, extracting MinGit..."};
constexpr Text kDone{"Git 安装完成", "Git installation complete"};
constexpr Text kNetworkFailed{
    "网络连接失败，无法下载 MinGit。请检查网络设置或稍后重试。",
    "Network connection failed. Unable to download MinGit. Please check your network settings and try again."};

}  // namespace

std::string no_bundled_git_text(Lang lang) { return say(kNoBundledGit, lang); }

asio::awaitable<std::expected<void, std::string>> install_git(App& app) {
  co_return co_await install_git_package(app, shipped_git_package());
}

asio::awaitable<std::expected<void, std::string>> install_git_package(App& app, GitPackage package) {
  const auto config = load_app_config(app);
  const Lang lang = message_language(config.lang);
  // The source check comes before the cancel flag is touched, so a package without sources leaves
  // the install state as it was.
  if (package.sources.empty()) co_return std::unexpected(no_bundled_git_text(lang));
  // Any cancellation left over from an earlier install is cleared before this one starts.
  app.services().get<ToolInstallState>().cancelled = false;

  RuntimeInstall install;
  install.run = {log::kGit, package.name, package.archive_name, lang, config.github_proxy, config.network_proxy.mode};
  install.sources = std::move(package.sources);
  install.pinned_sha256 = package.sha256;
  // The target is data/git, and the package's program with --version is given for the layout.
  install.layout = {current_data_layout().data() / "git", false, package.program, {"--version"}, package.name};
  install.start_text = say(kStart, lang);
  install.extracting_text = say(kExtracting, lang);
  install.done_text = say(kDone, lang);
  install.network_failed_text = say(kNetworkFailed, lang);
  co_return co_await install_runtime(app, std::move(install));
}

}  // namespace mbl
