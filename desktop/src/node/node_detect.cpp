#include "node/node_detect.h"

#include "config/settings_store.h"
#include "node/runtime_paths.h"
#include "node/tool_probe.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

NodeInfo found(std::string version, std::string path, const char* source) {
  return NodeInfo{std::move(version), std::move(path), source};
}

NodeInfo none() { return NodeInfo{std::nullopt, std::nullopt, "none"}; }

void log_found(bool english, const NodeInfo& info) {
  if (english)
    LOG_INFO(log::kNode, "Found Node.js ({}): {}", info.source, *info.version);
  else
    LOG_INFO(log::kNode, "找到 Node.js ({}): {}", info.source, *info.version);
}

// The own copy's npm command, then its entry script run by the own node.
std::optional<NodeInfo> local_npm(bool english, const fs::path& data) {
  const auto node = own_node_program(data);
  if (!exists_following_links(node)) return std::nullopt;
  const auto script = own_npm_script(data);
  if (exists_following_links(script)) {
    if (auto version = version_output(script.string(), {"-v"})) {
      if (english)
        LOG_INFO(log::kNode, "Found local NPM (cmd/bin): {}", *version);
      else
        LOG_INFO(log::kNode, "找到本地 NPM (cmd/bin): {}", *version);
      return found(std::move(*version), path_text(script), "local");
    }
  }
  const auto cli = own_npm_cli(data);
  if (!exists_following_links(cli)) return std::nullopt;
  auto version = version_output(node.string(), {cli.string(), "-v"});
  if (!version) return std::nullopt;
  // This line has only its Chinese wording.
  LOG_INFO(log::kNode, "找到本地 NPM (cli.js): {}", *version);
  return found(std::move(*version), path_text(cli), "local");
}

std::optional<NodeInfo> system_npm(bool english) {
  auto version = version_output("npm", {"-v"});
  if (!version) return std::nullopt;
  if (english)
    LOG_INFO(log::kNode, "Found system NPM: {}", *version);
  else
    LOG_INFO(log::kNode, "找到系统 NPM: {}", *version);
  return found(std::move(*version), program_location("npm"), "system");
}

}  // namespace

std::optional<NodeInfo> detect_system_node() {
  auto version = version_output("node", {"-v"});
  if (!version) return std::nullopt;
  return found(std::move(*version), program_location("node"), "system");
}

std::optional<NodeInfo> detect_local_node(const fs::path& program) {
  if (!exists_following_links(program)) return std::nullopt;
  auto version = version_output(program.string(), {"-v"});
  if (!version) return std::nullopt;
  return found(std::move(*version), path_text(program), "local");
}

asio::awaitable<Json> check_nodejs(App& app) {
  const auto config = load_app_config(app);
  const bool english = is_english(config.lang);
  if (english)
    LOG_INFO(log::kNode, "Checking Node.js environment");
  else
    LOG_INFO(log::kNode, "检查 Node.js 环境");
  const auto own = own_node_program(current_data_layout().data());
  auto system = [] { return detect_system_node(); };
  auto local = [&own] { return detect_local_node(own); };
  // The second candidate is looked for only when the first is missing.
  auto info = config.use_system_node ? system() : local();
  if (!info) info = config.use_system_node ? local() : system();
  if (info) {
    log_found(english, *info);
    co_return to_json(*info);
  }
  if (english)
    LOG_WARN(log::kNode, "Node.js environment not found");
  else
    LOG_WARN(log::kNode, "未找到 Node.js 环境");
  co_return to_json(none());
}

asio::awaitable<Json> check_nodejs_both(App&) {
  const auto own = own_node_program(current_data_layout().data());
  auto system = detect_system_node();
  if (system && is_same_program(*system->path, own)) system.reset();
  co_return tool_info_both(system, detect_local_node(own));
}

asio::awaitable<Json> check_npm(App& app) {
  const bool english = is_english(load_app_config(app).lang);
  if (english)
    LOG_INFO(log::kNode, "Checking NPM environment");
  else
    LOG_INFO(log::kNode, "检查 NPM 环境");
  auto info = local_npm(english, current_data_layout().data());
  if (!info) info = system_npm(english);
  if (info) co_return to_json(*info);
  if (english)
    LOG_WARN(log::kNode, "NPM environment not found");
  else
    LOG_WARN(log::kNode, "未找到 NPM 环境");
  co_return to_json(none());
}

}  // namespace mbl
