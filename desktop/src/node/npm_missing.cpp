/*
 * Installs a given list of packages into a folder, using the same npm command choice and search
 * path as full installs. Each name is checked before npm starts. The arguments get "--" followed
 * by the names, and every nonblank output line from either stream goes to the process log as an
 * INFO event. The answer follows npm's exit code, which is awaited on a blocking thread.
 */
#include "node/npm_missing.h"

#include <memory>

#include "config/settings_store.h"
#include "node/npm_command.h"
#include "node/npm_package_name.h"
#include "platform/exit_code.h"
#include "platform/process.h"
#include "utils/http/redact.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"
#include "utils/white_space.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

// Puts the separator only between items, so ["a", "b"] with ", " gives "a, b".
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

void forward_line(App& app, const std::string& line) {
  const auto text = trim_white_space_end(line);
  // Both streams are labelled INFO, so standard error lines are not marked apart.
  if (!text.empty()) app.emit(events::kProcessLog, Json("INFO: [npm] " + std::string(text)));
}

constexpr Text kInvalidName{"无效的 npm 包名: {}", "Invalid npm package name: {}"};
constexpr Text kNoNpm{"未找到 npm，无法修复缺失依赖", "npm not found, cannot repair missing dependencies"};
constexpr Text kFailed{"安装缺失包 [{}] 失败，退出码: {}", "Failed to install missing packages [{}], exit code: {}"};

}  // namespace

asio::awaitable<std::expected<void, std::string>> install_missing_packages(
    App& app, fs::path folder, std::vector<std::string> packages) {
  // An empty list returns before the settings are read or npm is looked for.
  if (packages.empty()) co_return std::expected<void, std::string>{};
  const auto data = current_data_layout().data();
  const auto config = load_app_config(app);
  const Lang lang = message_language(config.lang);
  // Every name is checked before npm starts, and the first invalid one ends the call with that
  // name in the message.
  for (const auto& name : packages)
    if (!is_valid_npm_package_spec(name)) co_return std::unexpected(say(kInvalidName, lang, name));

  auto command = build_npm_install_command(data, config.npm_registry);
  if (!command) co_return std::unexpected(say(kNoNpm, lang));
  // After "--" npm reads every word as a package, never as an option.
  command->args.push_back("--");
  for (const auto& name : packages) command->args.push_back(name);
  LOG_INFO(log::kNode, "修复缺失包: {} {}", command->program,
           http::redact_credentials(quoted_list(command->args)));

  platform::Command run;
  run.program = command->program;
  run.args = command->args;
  run.cwd = folder;
  run.env = {{"PATH", npm_search_path(data)}};
  // The same callable serves both streams, so lines from standard output and standard error reach
  // the log the same way.
  auto forward = [&app](std::string line) { forward_line(app, line); };
  auto child = platform::spawn(run, forward, forward);
  if (!child) co_return std::unexpected("启动 npm 失败: " + child.error());
  // wait() returns once npm has ended and both streams are forwarded.
  auto wait = [child = std::shared_ptr<platform::Child>(std::move(*child))] { return child->wait(); };
  auto code = co_await spawn_blocking(app.runtime(), std::move(wait));
  if (!code) co_return std::unexpected(code.error());
  if (*code == 0) {
    LOG_INFO(log::kNode, "缺失包修复完成: {}", quoted_list(packages));
    co_return std::expected<void, std::string>{};
  }
  // The failure text lists all requested packages, comma-separated, with the exit code.
  co_return std::unexpected(say(kFailed, lang, joined(packages, ", "), platform::exit_code_text(*code)));
}

}  // namespace mbl
