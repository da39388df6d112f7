/*
 * Runs `npm install` in a folder. It first checks for package.json, then picks the npm command and
 * starts it with a PATH that puts the own copies first and with NODE_DEBUG set. Both output
 * streams feed one shared RunOutput, which logs every line with credentials redacted, keeps the
 * error lines from standard error and lets through a thinned share as progress events. The exit
 * code is awaited on a blocking thread. A failed run logs its error lines and removes a
 * node_modules folder only if this run created it.
 */
#include "node/npm_install.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "config/settings_store.h"
#include "node/npm_command.h"
#include "installer/install_progress.h"
#include "installer/tool_probe.h"
#include "platform/exit_code.h"
#include "platform/process.h"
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
// The quiet spell required between two progress events in offer_progress.
constexpr auto kProgressGap = std::chrono::milliseconds(200);

constexpr Text kPreparing{"准备执行 npm install, 目标目录: {}, 注册表: {}",
                          "Preparing npm install, target: {}, registry: {}"};
constexpr Text kNoPackageJson{"package.json 不存在: {}", "package.json does not exist: {}"};
constexpr Text kNoNpmLog{"未找到 npm，跳过依赖安装", "npm not found, skipping dependency installation"};
constexpr Text kNoNpm{"未找到 npm，跳过依赖安装。请确保已安装 Node.js 或在设置中配置了正确的环境。",
                      "npm not found. Please ensure Node.js is installed or environment is correctly configured in "
                      "settings."};
constexpr Text kExecuting{"执行命令: {} {}", "Executing command: {} {}"};
constexpr Text kWaitFailed{"等待 npm 执行完成时发生错误: {}", "Error waiting for npm: {}"};
constexpr Text kSucceeded{"npm install 执行成功", "npm install succeeded"};
constexpr Text kFailedLog{"npm install 执行失败，退出码: {}", "npm install failed, exit code: {}"};
constexpr Text kErrorLogs{"npm 错误日志:", "npm error logs:"};
constexpr Text kFailedWithLines{"npm install 失败: {}", "npm install failed: {}"};
constexpr Text kFailedWithCode{"npm install 失败，退出码: {}", "npm install failed with exit code: {}"};
constexpr Text kCleaning{"清理失败的 node_modules: {}", "Cleaning failed node_modules: {}"};
constexpr Text kCleanFailed{"清理 node_modules 失败: {}", "Failed to clean node_modules: {}"};

// What the two output readers share while npm runs.
struct RunOutput {
  // The standard output and standard error readers both call into this one object, so mu guards
  // last_event and error_lines between them.
  App& app;
  std::mutex mu;
  // This starts at construction, so lines within the first 200 ms are dropped too. For example,
  // lines at 50, 250, 300 and 500 ms send only the ones at 250 and 500.
  Clock::time_point last_event = Clock::now();
  std::vector<std::string> error_lines;

  // At most one line per quiet spell of more than 200 ms reaches the dialog.
  void offer_progress(const std::string& line) {
    std::lock_guard hold(mu);
    const auto now = Clock::now();
    // A gap of exactly 200 ms is still too short, and a dropped line leaves last_event unchanged.
    if (now - last_event <= kProgressGap) return;
    last_event = now;
    // The fraction stays at 0.5 because npm's output gives no measure of how far it has got.
    emit_progress(app, events::kInstallProgress, "installing", 0.5, line);
  }

  void on_line(std::string line, bool is_stderr) {
    const auto text = std::string(trim_white_space_end(line));
    // Blank lines are neither logged nor offered as progress, so they never use up a progress
    // slot.
    if (text.empty()) return;
    // A silly-level npm log names registry addresses; none may reach the
    // log file with its credentials.
    if (is_stderr) {
      LOG_DEBUG(log::kNode, "NPM_STDERR: {}", http::redact_credentials(text));
      // The test runs on the trimmed text, and only standard error lines are collected.
      if (is_npm_error_line(text)) {
        std::lock_guard hold(mu);
        error_lines.push_back(text);
      }
    } else {
      LOG_DEBUG(log::kNode, "NPM_STDOUT: {}", http::redact_credentials(text));
    }
    // Lines from both streams compete for the same progress slots.
    offer_progress(text);
  }
};

// Puts a newline between lines with none at the end, so one line stays as it is.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Removes a node_modules folder the failed run left behind.
asio::awaitable<void> clean_node_modules(App& app, Lang lang, fs::path node_modules) {
  LOG_INFO(log::kNode, "{}", say(kCleaning, lang, node_modules.string()));
  // Copies the path into the lambda and reports a removal error through the error code, so an
  // empty string means the folder is gone.
  auto remove = [node_modules]() -> std::string {
    std::error_code ec;
    fs::remove_all(node_modules, ec);
    return ec ? ec.message() : std::string();
  };
  auto removed = co_await spawn_blocking(app.runtime(), std::move(remove));
  // Whether the removal itself fails or running the blocking task fails, both become one failure
  // text.
  const std::string failure = removed ? *removed : removed.error();
  // A failed cleanup is only logged and does not change the answer of the install run.
  if (failure.empty()) co_return;
  LOG_WARN(log::kNode, "{}", say(kCleanFailed, lang, failure));
}

std::string failure_text(Lang lang, const std::vector<std::string>& errors, std::optional<int> code) {
  // npm's own error lines are preferred, and the exit code is the answer only when none was
  // collected.
  if (!errors.empty()) return say(kFailedWithLines, lang, join_lines(errors));
  return say(kFailedWithCode, lang, platform::exit_code_text(code));
}

void log_failure(Lang lang, const std::vector<std::string>& errors, std::optional<int> code) {
  LOG_ERROR(log::kNode, "{}", say(kFailedLog, lang, platform::exit_code_text(code)));
  if (errors.empty()) return;
  LOG_ERROR(log::kNode, "{}", say(kErrorLogs, lang));
  for (const auto& line : errors) LOG_ERROR(log::kNode, "  {}", http::redact_credentials(line));
}

}  // namespace

bool is_npm_error_line(std::string_view line) {
  // This is a case-sensitive substring test, so "npm ERR! code E404" counts, and so does any line
  // containing "failed" even when it only reports.
  for (std::string_view mark : {"ERR!", "error", "failed"})
    if (line.find(mark) != std::string_view::npos) return true;
  return false;
}

asio::awaitable<std::expected<void, std::string>> run_npm_install(App& app, fs::path folder) {
  const auto data = current_data_layout().data();
  const auto config = load_app_config(app);
  const std::string& registry = config.npm_registry;
  const Lang lang = message_language(config.lang);
  // The registry address may carry credentials, so it is redacted before it reaches the log.
  LOG_INFO(log::kNode, "{}", say(kPreparing, lang, folder.string(), http::redact_credentials(registry)));

  const auto package_json = folder / "package.json";
  if (!exists_following_links(package_json)) {
    LOG_ERROR(log::kNode, "{}", say(kNoPackageJson, lang, package_json.string()));
    co_return std::unexpected("package.json 文件不存在");
  }

  auto command = build_npm_install_command(data, registry);
  if (!command) {
    LOG_WARN(log::kNode, "{}", say(kNoNpmLog, lang));
    co_return std::unexpected(say(kNoNpm, lang));
  }
  // Only this full install adds "--verbose", and it comes after the registry argument.
  command->args.push_back("--verbose");
  const auto shown = http::redact_credentials(quoted_list(command->args));
  LOG_INFO(log::kNode, "{}", say(kExecuting, lang, command->program, shown));
  emit_progress(app, events::kInstallProgress, "installing", 0.1, "正在安装依赖，请稍候...");

  const auto node_modules = folder / "node_modules";
  // This is recorded before npm starts so that the cleanup after a failure can tell a folder npm
  // created from one that was already there.
  const bool had_node_modules = exists_following_links(node_modules);
  platform::Command run;
  run.program = command->program;
  run.args = command->args;
  run.cwd = folder;
  // NODE_DEBUG makes Node.js print debug output for the named modules on standard error, where it
  // is logged and checked for error lines like npm's own.
  run.env = {{"PATH", npm_search_path(data)}, {"NODE_DEBUG", "make-fetch-happen,request"}};
  // Both reader callbacks hold the shared pointer, so the object lives as long as either reader
  // can still call it.
  auto output = std::make_shared<RunOutput>(app);
  auto child = platform::spawn(
      run, [output](std::string line) { output->on_line(std::move(line), false); },
      [output](std::string line) { output->on_line(std::move(line), true); });
  if (!child) {
    const auto text = "启动 npm 失败: " + child.error();
    LOG_ERROR(log::kNode, "{}", text);
    co_return std::unexpected(text);
  }
  // wait() blocks, so it runs through spawn_blocking on the runtime rather than on the coroutine's
  // own thread.
  auto wait = [child = std::shared_ptr<platform::Child>(std::move(*child))] { return child->wait(); };
  auto code = co_await spawn_blocking(app.runtime(), std::move(wait));
  // This means waiting itself failed, which is different from npm ending with a nonzero code.
  if (!code) {
    LOG_ERROR(log::kNode, "{}", say(kWaitFailed, lang, code.error()));
    co_return std::unexpected(code.error());
  }
  if (*code == 0) {
    LOG_INFO(log::kNode, "{}", say(kSucceeded, lang));
    co_return std::expected<void, std::string>{};
  }

  // Both readers are done once wait() has returned.
  const auto errors = output->error_lines;
  log_failure(lang, errors, *code);
  // The folder is removed only when it was absent before the run and is present now.
  if (!had_node_modules && exists_following_links(node_modules))
    co_await clean_node_modules(app, lang, node_modules);
  co_return std::unexpected(failure_text(lang, errors, *code));
}

}  // namespace mbl
