/*
 * Finds Node.js and npm for the commands. It looks for the own copy under the data folder and for
 * the one on the system search path. Each is confirmed only by running it with -v and taking its
 * version output. check_nodejs prefers the copy that the settings pick and falls back to the
 * other. check_nodejs_both reports both, dropping the system one when it is the own program.
 * check_npm prefers the own npm. Log lines follow the configured language.
 */
#include "node/node_detect.h"

#include "config/settings_store.h"
#include "installer/tool_probe.h"
#include "node/runtime_paths.h"
#include "utils/language.h"
#include "utils/log.h"
#include "utils/data_layout.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

constexpr Text kFoundNode{"找到 Node.js ({}): {}", "Found Node.js ({}): {}"};
constexpr Text kFoundLocalNpm{"找到本地 NPM (cmd/bin): {}", "Found local NPM (cmd/bin): {}"};
constexpr Text kFoundSystemNpm{"找到系统 NPM: {}", "Found system NPM: {}"};
constexpr Text kCheckingNode{"检查 Node.js 环境", "Checking Node.js environment"};
constexpr Text kNodeNotFound{"未找到 Node.js 环境", "Node.js environment not found"};
constexpr Text kCheckingNpm{"检查 NPM 环境", "Checking NPM environment"};
constexpr Text kNpmNotFound{"未找到 NPM 环境", "NPM environment not found"};

// `source` is "system", "local" or "none" in this file.
NodeInfo found(std::string version, std::string path, const char* source) {
  return NodeInfo{std::move(version), std::move(path), source};
}

NodeInfo none() { return NodeInfo{std::nullopt, std::nullopt, "none"}; }

void log_found(Lang lang, const NodeInfo& info) {
  // Dereferences the version, so it may be called only with a found info.
  LOG_INFO(log::kNode, "{}", say(kFoundNode, lang, info.source, *info.version));
}

// The own copy's npm command, then its entry script run by the own node.
std::optional<NodeInfo> local_npm(Lang lang, const fs::path& data) {
  const auto node = own_node_program(data);
  // Without the own node program, no local npm is reported, even when the npm command script
  // exists.
  if (!exists_following_links(node)) return std::nullopt;
  const auto script = own_npm_script(data);
  if (exists_following_links(script)) {
    // The npm command script is run directly; a failing run falls through to cli.js.
    if (auto version = version_output(script.string(), {"-v"})) {
      LOG_INFO(log::kNode, "{}", say(kFoundLocalNpm, lang, *version));
      return found(std::move(*version), path_text(script), "local");
    }
  }
  const auto cli = own_npm_cli(data);
  if (!exists_following_links(cli)) return std::nullopt;
  // cli.js is run by the own node, since the script alone may not run.
  auto version = version_output(node.string(), {cli.string(), "-v"});
  if (!version) return std::nullopt;
  // This line has only its Chinese wording.
  LOG_INFO(log::kNode, "找到本地 NPM (cli.js): {}", *version);
  return found(std::move(*version), path_text(cli), "local");
}

std::optional<NodeInfo> system_npm(Lang lang) {
  auto version = version_output("npm", {"-v"});
  if (!version) return std::nullopt;
  LOG_INFO(log::kNode, "{}", say(kFoundSystemNpm, lang, *version));
  // The path comes from program_location and may be empty if it cannot be found.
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
  const Lang lang = message_language(config.lang);
  LOG_INFO(log::kNode, "{}", say(kCheckingNode, lang));
  const auto own = own_node_program(current_data_layout().data());
  auto system = [] { return detect_system_node(); };
  auto local = [&own] { return detect_local_node(own); };
  // The second candidate is looked for only when the first is missing.
  auto info = config.use_system_node ? system() : local();
  if (!info) info = config.use_system_node ? local() : system();
  if (info) {
    log_found(lang, *info);
    co_return to_json(*info);
  }
  LOG_WARN(log::kNode, "{}", say(kNodeNotFound, lang));
  co_return to_json(none());
}

asio::awaitable<Json> check_nodejs_both(App&) {
  const auto own = own_node_program(current_data_layout().data());
  auto system = detect_system_node();
  // Drops the system entry when it is the own copy on the path, so the same program is not listed
  // twice.
  if (system && is_same_program(*system->path, own)) system.reset();
  co_return tool_info_both(system, detect_local_node(own));
}

asio::awaitable<Json> check_npm(App& app) {
  const Lang lang = message_language(load_app_config(app).lang);
  LOG_INFO(log::kNode, "{}", say(kCheckingNpm, lang));
  // The own npm comes first whatever use_system_node says.
  auto info = local_npm(lang, current_data_layout().data());
  if (!info) info = system_npm(lang);
  if (info) co_return to_json(*info);
  LOG_WARN(log::kNode, "{}", say(kNpmNotFound, lang));
  co_return to_json(none());
}

}  // namespace mbl
