#include "extensions/git_repair.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "config/settings_store.h"
#include "extensions/extension_folders.h"
#include "extensions/git_hosts.h"
#include "extensions/git_install_log.h"
#include "extensions/git_runs.h"
#include "git/resolve_git.h"
#include "types/manifest.h"
#include "utils/file_write.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "platform/utf8.h"
#include "utils/white_space.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBadId = "扩展名称不合法: {}";

struct RepairTarget {
  fs::path dir;
  std::string home_page;
};

bool exists_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

bool ordinary_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::expected<fs::path, std::string> folder_of(const AppConfig& config, const std::string& id,
                                               const std::string& scope) {
  if (!ordinary_name(id)) return std::unexpected(fmt::format(fmt::runtime(kBadId), id));
  const fs::path data = current_data_layout().data();
  if (scope == "user") return user_extension_dir(data) / "third-party" / id;
  return builtin_extension_dir(version_dir_of(config.mossbell.version, data)) / "third-party" / id;
}

std::expected<std::string, std::string> read_manifest_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::ostringstream text;
  text << in.rdbuf();
  if (!is_valid_utf8(text.str())) return std::unexpected("stream did not contain valid UTF-8");
  return text.str();
}

// Steps 3 to 8: the folder and the home page the repair works from.
std::expected<RepairTarget, std::string> repair_target(const fs::path& dir) {
  if (!exists_at(dir)) return std::unexpected("扩展目录不存在");
  fs::path file = dir / "manifest.json";
  if (!exists_at(file)) file = dir / "manifest.json.disable";
  if (!exists_at(file)) return std::unexpected("未找到 manifest.json");
  auto text = read_manifest_text(file);
  if (!text) return std::unexpected("读取配置失败: " + text.error());
  auto manifest = read_extension_manifest(*text);
  if (!manifest) return std::unexpected("解析配置失败: " + manifest.error());
  if (!manifest->home_page)
    return std::unexpected("该扩展 manifest.json 中未定义 homePage，无法定位远程仓库。");
  const std::string& home = *manifest->home_page;
  if (!is_git_link(home) && manifest->auto_update != true)
    return std::unexpected(
        "该扩展不具备自动更新属性 (auto_update: true) 且 homePage 不是标准的 Git 链接，无法自动修复。");
  if (trim_white_space(home).empty() || home == "None")
    return std::unexpected("该扩展 manifest.json 中 homePage 为空，无法定位远程仓库。");
  return RepairTarget{dir, home};
}

bool git_available(const std::string& git) {
  std::error_code ec;
  return git == "git" || fs::exists(fs::status(git, ec));
}

enum class Online { repaired, fall_back };

asio::awaitable<std::expected<Online, std::string>> repair_online(App& app, const std::string& git,
                                                                 const fs::path& dir,
                                                                 const std::string& remote) {
  // Commands are built before each co_await: g++ 12 mishandles brace-built
  // temporaries inside a co_await expression.
  auto init_command = git_command(git, {"init"}, dir);
  auto init = co_await run_git(app, std::move(init_command));
  if (!init) co_return std::unexpected("git init 失败: " + init.error());
  auto remove_command = git_command(git, {"remote", "remove", "origin"}, dir);
  auto removed = co_await run_git(app, std::move(remove_command));
  if (!removed) co_return std::unexpected(removed.error());
  auto add_command = git_command(git, {"remote", "add", "--", "origin", remote}, dir);
  auto added = co_await run_git(app, std::move(add_command));
  if (!added) co_return std::unexpected("git remote add 失败: " + added.error());
  emit_git_log(app, ">", "正在从远程拉取数据...");
  GitRunHooks hooks;
  hooks.on_started = [](std::uint32_t pid) { LOG_INFO(log::kExtensions, "git fetch 子进程 PID={}", pid); };
  auto fetch_command = git_command(git, {"fetch", "--depth", "1", "--", "origin"}, dir);
  auto fetch = co_await run_git(app, std::move(fetch_command), std::move(hooks));
  if (!fetch) {
    emit_git_log(app, "!", fmt::format("无法启动 git fetch ({})，尝试离线保底修复...", fetch.error()));
  } else if (!*fetch) {
    emit_git_log(app, "!", fmt::format("git fetch 执行失败 ({})，尝试离线保底修复...", fetch->error()));
  } else if (**fetch == 0) {
    emit_git_log(app, "√", "修复成功！现在该扩展已具备完整 Git 环境。");
    co_return Online::repaired;
  } else {
    emit_git_log(app, "!", "git fetch 返回错误，尝试离线保底修复...");
  }
  co_return Online::fall_back;
}

std::expected<bool, std::string> repair_offline(App& app, const RepairTarget& target) {
  emit_git_log(app, ">", "正在写入最小 .git 结构（离线保底）...");
  if (auto written = write_git_skeleton(target.dir, target.home_page); !written) {
    emit_git_log(app, "✗", "离线保底失败: " + written.error());
    return std::unexpected(written.error());
  }
  emit_git_log(app, "~", "离线保底完成。扩展已可被铃苑识别，联网后可正常更新。");
  return false;
}

std::string skeleton_config(const std::string& remote) {
  return fmt::format(
      "[core]\n\trepositoryformatversion = 0\n\tfilemode = false\n\tbare = false\n"
      "\tlogallrefupdates = true\n[remote \"origin\"]\n\turl = {}\n"
      "\tfetch = +refs/heads/*:refs/remotes/origin/*\n[branch \"main\"]\n"
      "\tremote = origin\n\tmerge = refs/heads/main\n",
      escape_git_config_value(remote));
}

}  // namespace

std::string escape_git_config_value(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  const bool quote = value.starts_with(' ') || value.ends_with(' ') ||
                     value.find_first_of(";#\r") != std::string_view::npos;
  return quote ? "\"" + out + "\"" : out;
}

std::expected<void, std::string> write_git_skeleton(const fs::path& dir, const std::string& remote) {
  const fs::path git = dir / ".git";
  for (const char* sub : {"refs/heads", "refs/remotes/origin", "objects/info", "objects/pack"}) {
    std::error_code ec;
    fs::create_directories(git / sub, ec);
    if (ec) return std::unexpected(fmt::format("创建 {} 失败: {}", sub, ec.message()));
  }
  const std::pair<std::string_view, std::string> files[] = {
      {"HEAD", "ref: refs/heads/main\n"},
      {"config", skeleton_config(remote)},
      {"packed-refs", "# pack-refs with: peeled fully-peeled sorted\n"}};
  for (const auto& [name, content] : files) {
    if (auto written = write_file_atomically(git / name, content); !written)
      return std::unexpected(fmt::format("写入 {} 失败: {}", name, written.error().message()));
  }
  return {};
}

asio::awaitable<std::expected<bool, std::string>> ensure_extension_git_remote(
    App& app, std::string id, std::string scope, std::optional<fs::path> dir) {
  const AppConfig config = load_app_config(app);
  if (!dir) {
    auto derived = folder_of(config, id, scope);
    if (!derived) co_return std::unexpected(derived.error());
    dir = std::move(*derived);
  }
  auto target = repair_target(*dir);
  if (!target) co_return std::unexpected(target.error());
  const std::string remote =
      accelerated_address(config.github_proxy, target->home_page).value_or(target->home_page);
  const std::string git = resolve_git_executable(app);
  emit_git_log(app, ">", "正在修复扩展 Git 环境: " + id);
  emit_git_log(app, ">", "远程仓库: " + redact_credentials(remote));
  if (!git_available(git)) {
    emit_git_log(app, "!", "未检测到 Git 可执行文件，跳过在线修复，执行离线保底...");
    co_return repair_offline(app, *target);
  }
  auto online = co_await repair_online(app, git, target->dir, remote);
  if (!online) co_return std::unexpected(online.error());
  if (*online == Online::repaired) co_return true;
  co_return repair_offline(app, *target);
}

asio::awaitable<std::expected<bool, std::string>> repair_extension_git(
    App& app, std::string id, std::string scope, std::optional<std::string> dir_path) {
  std::optional<fs::path> dir;
  if (dir_path) {
    auto confined = confine_extension_dir(app, *dir_path);
    if (!confined) co_return std::unexpected(confined.error());
    dir = std::move(*confined);
  }
  co_return co_await ensure_extension_git_remote(app, std::move(id), std::move(scope), std::move(dir));
}

}  // namespace mbl
