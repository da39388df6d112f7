#include "git/git_install.h"

#include "config/settings_store.h"
#include "node/install_flags.h"
#include "node/runtime_install.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"

namespace mbl {

std::string no_bundled_git_text(bool english) {
  return english ? "A bundled Git cannot be installed on this system. Please install git with your system's "
                   "package manager (for example: sudo apt install git)."
                 : "当前系统无法安装内置 Git，请使用系统的包管理器安装 git（例如 sudo apt install git）。";
}

asio::awaitable<std::expected<void, std::string>> install_git(App& app) {
  co_return co_await install_git_package(app, shipped_git_package());
}

asio::awaitable<std::expected<void, std::string>> install_git_package(App& app, GitPackage package) {
  const auto config = load_app_config(app);
  const bool en = is_english(config.lang);
  if (package.sources.empty()) co_return std::unexpected(no_bundled_git_text(en));
  GIT_NODE_INSTALL_CANCELLED = false;

  RuntimeInstall install;
  install.run = {log::kGit, package.name, package.archive_name, en, config.github_proxy, config.network_proxy.mode};
  install.sources = std::move(package.sources);
  install.pinned_sha256 = package.sha256;
  install.layout = {current_data_layout().data() / "git", false, package.program, {"--version"}, package.name};
  install.start_text = en ? "Downloading MinGit (Lightweight Git)..." : "开始下载 MinGit (轻量版 Git)...";
  install.extracting_text = en ? "Download complete, extracting MinGit..." : "下载完成，正在解压 MinGit...";
  install.done_text = en ? "Git installation complete" : "Git 安装完成";
  install.network_failed_text =
      en ? "Network connection failed. Unable to download MinGit. Please check your network settings and try again."
         : "网络连接失败，无法下载 MinGit。请检查网络设置或稍后重试。";
  co_return co_await install_runtime(app, std::move(install));
}

}  // namespace mbl
