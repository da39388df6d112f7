/*
 * Works out the extras that build_server_command adds to the server's environment: whether a
 * system Git starts, the search path with the launcher's own Node.js and Git folders in front, and
 * the outbound proxy address. git_starts' answer is passed into server_search_path, so the
 * launcher's own Git is placed first only when no other Git starts. server_proxy_value turns the
 * proxy setting, or the system proxy, into one HTTP_PROXY value.
 */
#include "mossbell/server/launch_environment.h"

#include <vector>

#include "node/runtime_paths.h"
#include "platform/process.h"
#include "utils/http/redact.h"
#include "utils/log.h"
#include "utils/split.h"

namespace mbl {
namespace fs = std::filesystem;

// Blocks until git exits. Both outputs go to null, so nothing is printed or kept.
bool git_starts() {
  platform::Command command;
  command.program = "git";
  command.args = {"--version"};
  command.stdout_mode = platform::Stdio::null;
  command.stderr_mode = platform::Stdio::null;
  return platform::run_and_capture(command).has_value();
}

std::string server_search_path(const fs::path& data_dir, std::string_view inherited,
                               bool git_present) {
  std::vector<std::string> entries;
  std::error_code ec;
  // Both exists calls share one error_code, and a failed check simply counts as absent.
  if (!git_present && fs::exists(own_git_cmd_dir(data_dir), ec))
    entries.push_back(own_git_cmd_dir(data_dir).string());
  if (fs::exists(own_node_dir(data_dir), ec)) {
    entries.push_back(own_node_dir(data_dir).string());
    // Only <data>/node is checked, and its bin folder is added along with it.
    entries.push_back(own_node_bin_dir(data_dir).string());
  }
  std::string joined;
  for (const auto& entry : entries) {
    // Entries are joined with ':', so an entry containing one would split into two. In that case
    // every added entry is dropped and the inherited PATH is returned as it is.
    if (entry.find(':') != std::string::npos) return std::string(inherited);
    joined += entry + ":";
  }
  // Each entry carries a trailing ':'. With an inherited PATH that colon joins the two parts;
  // without one it is cut. For example, "/d/node", "/d/node/bin" and an empty PATH give
  // "/d/node:/d/node/bin".
  if (inherited.empty() && !joined.empty()) joined.pop_back();
  return joined + std::string(inherited);
}

std::string system_proxy_http_address(std::string_view server) {
  // A text with no '=' is one address for every protocol. For example, "http=h:1;https=h:2" gives
  // "h:1", and a list with no http entry falls back to the whole text.
  if (server.find('=') == std::string_view::npos) return std::string(server);
  for (auto entry : split(server, ';'))
    if (entry.starts_with("http=")) return std::string(entry.substr(5));
  return std::string(server);
}

std::optional<std::string> server_proxy_value(const NetworkProxyConfig& proxy,
                                              std::optional<SystemProxy> (*system)()) {
  switch (proxy.mode) {
    case ProxyMode::none:
      LOG_INFO(log::kMossbell, "网络代理：未启用代理");
      return std::nullopt;
    case ProxyMode::custom: {
      // Host and port are put in as stored, with no check of either.
      auto value = fmt::format("http://{}:{}", proxy.host, proxy.port);
      LOG_INFO(log::kMossbell, "网络代理（自定义）：已设置 HTTP_PROXY={}",
               http::redact_credentials(value));
      return value;
    }
    case ProxyMode::system:
      break;
  }
  // Reached only in the system mode, so the reader is called only there.
  const auto found = system();
  if (!found) {
    LOG_INFO(log::kMossbell, "网络代理：未检测到系统代理设置");
    return std::nullopt;
  }
  if (!found->enabled) {
    LOG_INFO(log::kMossbell, "网络代理：系统代理已配置但未启用");
    return std::nullopt;
  }
  auto value = "http://" + system_proxy_http_address(found->server);
  LOG_INFO(log::kMossbell, "网络代理（系统代理）：已设置 HTTP_PROXY={}", http::redact_credentials(value));
  return value;
}

}  // namespace mbl
