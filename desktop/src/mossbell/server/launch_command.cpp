/*
 * Builds the platform::Command that starts the server from a ServerLaunchContext.
 * build_server_command sets the program, working folder and null standard input, then appends
 * arguments in a fixed order: the inspector flag, the interceptor's --import pair, the server
 * script, the data arguments and the browser flag. After the arguments it adds the environment
 * variables. The accelerator prefix decides how GitHub is reached: a Node.js that supports
 * --import gets the interceptor script, and an older one gets the global Git mirror. The mirror is
 * written only after the one step that can fail has passed, and it is recorded so it can be
 * undone.
 */
#include "mossbell/server/launch_command.h"

#include <cstdlib>

#include "git/resolve_git.h"
#include "mossbell/server/git_mirror.h"
#include "mossbell/server/interceptor_script.h"
#include "mossbell/server/launch_environment.h"
#include "mossbell/server/mirror_undo.h"
#include "mossbell/server/node_version.h"
#include "utils/http/redact.h"
#include "utils/log.h"

namespace mbl {
namespace {

// The accelerator prefix without its trailing "/", or nothing when it is off.
std::optional<std::string> accelerator_prefix(const GithubProxyConfig& proxy) {
  // A disabled accelerator and an empty URL both give no prefix, so callers only need to test the
  // optional.
  if (!proxy.enable || proxy.url.empty()) return std::nullopt;
  // Every trailing slash is cut, so a URL ending in "//" gives the same prefix as one ending in
  // none.
  std::string prefix = proxy.url;
  while (prefix.ends_with('/')) prefix.pop_back();
  return prefix;
}

// Used only in the log line, where a failed probe shows as "unknown" rather than as 0.0.0.
std::string version_text(const std::optional<ProgramVersion>& version) {
  if (!version) return "unknown";
  return fmt::format("v{}.{}.{}", version->major, version->minor, version->patch);
}

// Node.js 18.19 and newer load the interceptor script; older ones get the
// global Git mirror after the arguments are complete.
std::expected<bool, std::string> add_interceptor(const ServerLaunchContext& context,
                                                 const std::optional<std::string>& prefix,
                                                 platform::Command& command) {
  // Blocks while node -v runs. A failed probe gives no version, which supports_node_import treats
  // as unsupported.
  const auto version = probe_executable_version(context.node_program);
  const bool import_supported = supports_node_import(version);
  LOG_INFO(log::kMossbell, "Node.js 版本检查: 实际 {}, --import 支持(>=18.19.0)={}",
           version_text(version), import_supported);
  // The answer is whether --import works, not whether the script was added. The caller reads false
  // together with a prefix as the signal to fall back to the Git mirror. With no prefix, nothing
  // is written even on a new Node.js.
  if (!prefix || !import_supported) return import_supported;
  auto script = write_interceptor_script(context.data_dir, *prefix);
  if (!script) return std::unexpected(script.error());
  // These two arguments must come before the server script that the caller pushes next, because
  // Node.js takes options only when they precede the script path.
  command.args.push_back("--import");
  command.args.push_back(file_url(*script));
  return import_supported;
}

void add_data_arguments(const ServerLaunchContext& context, platform::Command& command) {
  // Only the "global" data mode passes the data root and the configuration path. Every other mode
  // passes neither argument.
  if (context.launch_settings.data_mode != "global") return;
  command.args.insert(command.args.end(), {"--dataRoot", context.data_root_text, "--configPath",
                                           context.config_path_text});
  LOG_INFO(log::kMossbell, "MossBell will use config path: {}", context.config_path_text);
}

void add_environment(const ServerLaunchContext& context, platform::Command& command) {
  const std::string& mode = context.launch_settings.launch_mode;
  // getenv returns null when PATH is unset, and that case is treated as an empty PATH, so the
  // launcher's own folders are still put in front.
  const char* path = std::getenv("PATH");
  command.env.emplace_back("MOSSBELL_DATA_DIR", context.data_root_text);
  // git_starts runs "git --version", so building the command also blocks on that probe.
  command.env.emplace_back("PATH", server_search_path(context.data_dir, path ? path : "", git_starts()));
  // Only the two network modes set MOSSBELL_WHITELIST. Desktop, debug and any other mode add no
  // such variable.
  if (mode == "lan") {
    command.env.emplace_back("MOSSBELL_WHITELIST", std::string(kLanWhitelist));
    LOG_INFO(log::kMossbell, "局域网服务模式：已设置局域网白名单");
  } else if (mode == "public") {
    command.env.emplace_back("MOSSBELL_WHITELIST", std::string(kPublicWhitelist));
    LOG_INFO(log::kMossbell, "公网服务模式：已开放全网访问白名单");
  }
  // server_proxy_value logs its own decision. When it gives a value, that same address goes into
  // all four variables, upper and lower case, because programs differ in which spelling they read.
  if (auto proxy = server_proxy_value(context.launch_settings.network_proxy))
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"})
      command.env.emplace_back(name, *proxy);
}

// A record that a crashed run left is undone first, so that what this start
// finds in the configuration is the user's own.
void set_mirror(App& app, const std::string& prefix) {
  undo_global_git_mirror(app);
  // The mirror is written with the Git this resolves, not necessarily the "git" on the search
  // path.
  const std::string git = resolve_git_executable(app);
  // The prefix may carry credentials, so it passes through redact_credentials before it is logged.
  LOG_INFO(log::kMossbell, "GitHub 加速(git config 模式): proxy={}, git={:?}",
           http::redact_credentials(prefix), git);
  // A change is recorded only when set_global_git_mirror returns one. Otherwise nothing is
  // recorded, and a later undo has nothing from this start to restore.
  if (auto change = set_global_git_mirror(git, prefix)) record_git_mirror(app, std::move(*change));
}

}  // namespace

std::expected<platform::Command, std::string> build_server_command(
    App& app, const ServerLaunchContext& context) {
  const AppConfig& settings = context.launch_settings;
  const std::string& mode = settings.launch_mode;
  platform::Command command;
  command.program = context.node_program;
  command.cwd = context.version_dir;
  // With standard input null, the server can never block reading from the launcher.
  command.stdin_mode = platform::Stdio::null;
  // Nothing the server starts may outlive it.
  command.end_group_on_exit = true;
  LOG_INFO(log::kMossbell, "MossBell launch_mode: {}", mode);

  // --inspect is pushed first so that it lands before the script path.
  if (mode == "debug") command.args.push_back("--inspect");
  const auto prefix = accelerator_prefix(settings.github_proxy);
  auto import_supported = add_interceptor(context, prefix, command);
  // This is the only early return, and it comes before set_mirror, so a failed start leaves the
  // global Git configuration untouched.
  if (!import_supported) return std::unexpected(import_supported.error());
  command.args.push_back(context.server_script.string());
  add_data_arguments(context, command);
  // Desktop, lan and public modes pass --browserLaunchEnabled false. Debug and other modes leave
  // that argument out.
  if (mode == "desktop" || mode == "lan" || mode == "public")
    command.args.insert(command.args.end(), {"--browserLaunchEnabled", "false"});
  add_environment(context, command);
  // The mirror path is taken only with an accelerator prefix and no --import support. For example,
  // Node.js 18.18 with a prefix comes here, while 18.19 does not.
  if (prefix && !*import_supported) set_mirror(app, *prefix);
  return command;
}

}  // namespace mbl
