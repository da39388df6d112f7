#include "extensions/git_clone.h"

#include <fmt/format.h>

#include <filesystem>

#include "config/settings_store.h"
#include "extensions/extension_folders.h"
#include "extensions/git_hosts.h"
#include "extensions/git_install_log.h"
#include "extensions/git_runs.h"
#include "git/resolve_git.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "utils/white_space.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoVersion = "未指定铃苑版本，无法安装全局扩展";
constexpr std::string_view kBadName = "无法从仓库地址得出合法的扩展目录名: {}";

std::string branch_debug(const std::optional<std::string>& branch) {
  return branch ? fmt::format("Some(\"{}\")", *branch) : "None";
}

// An empty name is let through: it names the target folder itself, which
// exists, so the existence test refuses it.
bool joinable_name(std::string_view name) {
  const bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
  return !drive && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

// "https://user:token@" holds nothing but credentials once they are off.
bool only_credentials(std::string_view url) {
  if (!has_credentials(url)) return false;
  const std::string plain = without_credentials(url);
  const auto scheme = plain.find("://");
  return scheme != std::string::npos && plain.find_first_not_of('/', scheme + 3) == std::string::npos;
}

std::expected<fs::path, std::string> target_dir(const std::string& scope, const LocalBellItem& version,
                                                const fs::path& data) {
  if (scope == "user") return user_extension_dir(data) / "third-party";
  if (version.version.empty()) return std::unexpected(std::string(kNoVersion));
  return builtin_extension_dir(version_dir_of(version, data)) / "third-party";
}

std::vector<std::string> clone_args(const std::optional<std::string>& branch, const std::string& address,
                                    const fs::path& dir) {
  std::vector<std::string> args{"clone", "--progress"};
  if (branch && !trim_white_space(*branch).empty()) {
    args.push_back("-b");
    args.push_back(*branch);
  }
  for (std::string a : {std::string("--depth"), std::string("1"), std::string("--"), address, dir.string()})
    args.push_back(std::move(a));
  return args;
}

std::string clone_address(App& app, const AppConfig& config, const std::string& url) {
  if (auto accelerated = accelerated_address(config.github_proxy, url)) {
    LOG_INFO(log::kExtensions, "使用 GitHub 加速地址: {}", *accelerated);
    emit_git_log(app, ">", "使用 GitHub 加速: " + *accelerated);
    return *accelerated;
  }
  emit_git_log(app, ">", "原始地址: " + redact_credentials(url));
  return url;
}

asio::awaitable<std::expected<void, std::string>> run_clone(App& app, const std::string& git,
                                                           std::vector<std::string> args) {
  GitRunHooks hooks;
  hooks.on_stdout = [&app](std::string line) { emit_git_output(app, line); };
  hooks.on_stderr = [&app](std::string line) { emit_git_output(app, line); };
  hooks.on_started = [&app](std::uint32_t pid) {
    LOG_INFO(log::kExtensions, "git clone 子进程 PID={}", pid);
    emit_git_log(app, ">", "开始克隆仓库...");
  };
  auto command = git_command(git, std::move(args));
  auto run = co_await run_git(app, std::move(command), std::move(hooks));
  if (!run) co_return std::unexpected("执行 Git 命令失败: " + run.error());
  if (!*run) co_return std::unexpected(run->error());
  if (**run != 0) {
    emit_git_log(app, "!", "克隆失败，请检查网络或仓库权限。");
    co_return std::unexpected("Git 克隆失败，请检查日志。");
  }
  emit_git_log(app, "√", "克隆并安装成功！");
  co_return std::expected<void, std::string>{};
}

}  // namespace

std::string extension_folder_name(std::string_view url) {
  const std::string plain = without_credentials(url);
  std::string_view path = plain;
  while (path.ends_with('/')) path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  while (name.ends_with(".git")) name.remove_suffix(4);
  return std::string(name);
}

asio::awaitable<std::expected<void, std::string>> install_extension_git(
    App& app, std::string url, std::optional<std::string> branch, std::string scope,
    LocalBellItem version) {
  LOG_INFO(log::kExtensions, "开始从 Git 安装扩展, url: {}, branch: {}, scope: {}, version: {}",
           redact_credentials(url), branch_debug(branch), scope, version.version);
  emit_git_log(app, ">", "初始化安装环境...");
  const AppConfig config = load_app_config(app);
  const std::string git = resolve_git_executable(app);
  const fs::path data = current_data_layout().data();
  if (only_credentials(url)) co_return std::unexpected(fmt::format(fmt::runtime(kBadName), redact_credentials(url)));
  const std::string name = extension_folder_name(url);
  if (!joinable_name(name)) co_return std::unexpected(fmt::format(fmt::runtime(kBadName), name));
  auto target = target_dir(scope, version, data);
  if (!target) co_return std::unexpected(target.error());
  std::error_code ec;
  if (!fs::exists(fs::status(*target, ec))) fs::create_directories(*target, ec);
  if (ec) co_return std::unexpected(ec.message());
  const fs::path dir = *target / name;
  emit_git_log(app, ">", "目标路径: " + extension_path_text(dir));
  if (fs::exists(fs::symlink_status(dir, ec))) {
    emit_git_log(app, "!", "错误: 目录已存在");
    co_return std::unexpected(fmt::format("目录 {} 已存在，请先删除旧扩展或更换仓库名称", name));
  }
  const std::string address = clone_address(app, config, url);
  auto args = clone_args(branch, address, dir);
  co_return co_await run_clone(app, git, std::move(args));
}

}  // namespace mbl
