#include "node/npm_install.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "config/settings_store.h"
#include "node/npm_command.h"
#include "node/tool_probe.h"
#include "platform/process.h"
#include "utils/download.h"
#include "utils/http/redact.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "utils/white_space.h"

// g++ 12 inlines asio's recycling allocator of coroutine frames here and
// then takes its blocks for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace mbl {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressGap = std::chrono::milliseconds(200);

// What the two output readers share while npm runs.
struct RunOutput {
  App& app;
  std::mutex mu;
  Clock::time_point last_event = Clock::now();
  std::vector<std::string> error_lines;

  // At most one line per quiet spell of more than 200 ms reaches the dialog.
  void offer_progress(const std::string& line) {
    std::lock_guard hold(mu);
    const auto now = Clock::now();
    if (now - last_event <= kProgressGap) return;
    last_event = now;
    emit_progress(app, events::kInstallProgress, "installing", 0.5, line);
  }

  void on_line(std::string line, bool is_stderr) {
    const auto text = std::string(trim_white_space_end(line));
    if (text.empty()) return;
    // A silly-level npm log names registry addresses; none may reach the
    // log file with its credentials.
    if (is_stderr) {
      LOG_DEBUG(log::kNode, "NPM_STDERR: {}", http::redact_credentials(text));
      if (is_npm_error_line(text)) {
        std::lock_guard hold(mu);
        error_lines.push_back(text);
      }
    } else {
      LOG_DEBUG(log::kNode, "NPM_STDOUT: {}", http::redact_credentials(text));
    }
    offer_progress(text);
  }
};

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Removes a node_modules folder the failed run left behind.
asio::awaitable<void> clean_node_modules(App& app, bool english, fs::path node_modules) {
  if (english)
    LOG_INFO(log::kNode, "Cleaning failed node_modules: {}", node_modules.string());
  else
    LOG_INFO(log::kNode, "清理失败的 node_modules: {}", node_modules.string());
  auto remove = [node_modules]() -> std::string {
    std::error_code ec;
    fs::remove_all(node_modules, ec);
    return ec ? ec.message() : std::string();
  };
  auto removed = co_await spawn_blocking(app.runtime(), std::move(remove));
  const std::string failure = removed ? *removed : removed.error();
  if (failure.empty()) co_return;
  if (english)
    LOG_WARN(log::kNode, "Failed to clean node_modules: {}", failure);
  else
    LOG_WARN(log::kNode, "清理 node_modules 失败: {}", failure);
}

std::string failure_text(bool english, const std::vector<std::string>& errors,
                         std::optional<int> code) {
  if (!errors.empty())
    return (english ? "npm install failed: " : "npm install 失败: ") + join_lines(errors);
  return (english ? "npm install failed with exit code: " : "npm install 失败，退出码: ") +
         exit_code_text(code);
}

void log_failure(bool english, const std::vector<std::string>& errors, std::optional<int> code) {
  if (english)
    LOG_ERROR(log::kNode, "npm install failed, exit code: {}", exit_code_text(code));
  else
    LOG_ERROR(log::kNode, "npm install 执行失败，退出码: {}", exit_code_text(code));
  if (errors.empty()) return;
  LOG_ERROR(log::kNode, "{}", english ? "npm error logs:" : "npm 错误日志:");
  for (const auto& line : errors) LOG_ERROR(log::kNode, "  {}", http::redact_credentials(line));
}

}  // namespace

bool is_npm_error_line(std::string_view line) {
  for (std::string_view mark : {"ERR!", "error", "failed"})
    if (line.find(mark) != std::string_view::npos) return true;
  return false;
}

std::string exit_code_text(std::optional<int> code) {
  return code ? "Some(" + std::to_string(*code) + ")" : "None";
}

asio::awaitable<std::expected<void, std::string>> run_npm_install(App& app, fs::path folder) {
  const auto data = current_data_layout().data();
  const auto config = load_app_config(app);
  const std::string& registry = config.npm_registry;
  const bool english = is_english(config.lang);
  if (english)
    LOG_INFO(log::kNode, "Preparing npm install, target: {}, registry: {}", folder.string(),
             http::redact_credentials(registry));
  else
    LOG_INFO(log::kNode, "准备执行 npm install, 目标目录: {}, 注册表: {}", folder.string(),
             http::redact_credentials(registry));

  const auto package_json = folder / "package.json";
  if (!exists_following_links(package_json)) {
    if (english)
      LOG_ERROR(log::kNode, "package.json does not exist: {}", package_json.string());
    else
      LOG_ERROR(log::kNode, "package.json 不存在: {}", package_json.string());
    co_return std::unexpected("package.json 文件不存在");
  }

  auto command = build_npm_install_command(data, registry);
  if (!command) {
    if (english) {
      LOG_WARN(log::kNode, "npm not found, skipping dependency installation");
      co_return std::unexpected(
          "npm not found. Please ensure Node.js is installed or environment is correctly "
          "configured in settings.");
    }
    LOG_WARN(log::kNode, "未找到 npm，跳过依赖安装");
    co_return std::unexpected("未找到 npm，跳过依赖安装。请确保已安装 Node.js 或在设置中配置了正确的环境。");
  }
  command->args.push_back("--verbose");
  const auto shown = http::redact_credentials(quoted_list(command->args));
  if (english)
    LOG_INFO(log::kNode, "Executing command: {} {}", command->program, shown);
  else
    LOG_INFO(log::kNode, "执行命令: {} {}", command->program, shown);
  emit_progress(app, events::kInstallProgress, "installing", 0.1, "正在安装依赖，请稍候...");

  const auto node_modules = folder / "node_modules";
  const bool had_node_modules = exists_following_links(node_modules);
  platform::Command run;
  run.program = command->program;
  run.args = command->args;
  run.cwd = folder;
  run.env = {{"PATH", npm_search_path(data)}, {"NODE_DEBUG", "make-fetch-happen,request"}};
  auto output = std::make_shared<RunOutput>(app);
  auto child = platform::spawn(
      run, [output](std::string line) { output->on_line(std::move(line), false); },
      [output](std::string line) { output->on_line(std::move(line), true); });
  if (!child) {
    const auto text = "启动 npm 失败: " + child.error();
    LOG_ERROR(log::kNode, "{}", text);
    co_return std::unexpected(text);
  }
  auto wait = [child = std::shared_ptr<platform::Child>(std::move(*child))] { return child->wait(); };
  auto code = co_await spawn_blocking(app.runtime(), std::move(wait));
  if (!code) {
    if (english)
      LOG_ERROR(log::kNode, "Error waiting for npm: {}", code.error());
    else
      LOG_ERROR(log::kNode, "等待 npm 执行完成时发生错误: {}", code.error());
    co_return std::unexpected(code.error());
  }
  if (*code == 0) {
    LOG_INFO(log::kNode, "{}", english ? "npm install succeeded" : "npm install 执行成功");
    co_return std::expected<void, std::string>{};
  }

  // Both readers are done once wait() has returned.
  const auto errors = output->error_lines;
  log_failure(english, errors, *code);
  if (!had_node_modules && exists_following_links(node_modules))
    co_await clean_node_modules(app, english, node_modules);
  co_return std::unexpected(failure_text(english, errors, *code));
}

}  // namespace mbl
