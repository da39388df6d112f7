#include "utils/endpoints.h"

#include "types/json.h"
#include "utils/crash.h"
#include "utils/log.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace mbl {
namespace {

const std::vector<EndpointEntry> kTable = {
    {"github_host", "github.com", "host name that marks an address as a GitHub download"},
    {"github_api_host", "api.github.com", "host name of the GitHub API (never prefixed)"},
    {"accelerator_default", "https://ghfast.top/", "built-in GitHub-accelerator prefix"},
    {"accelerator_second", "https://gh-proxy.com/", "second accelerator prefix (self-update)"},
    {"accelerator_list", "https://ghproxy-list.mossbell.app",
     "accelerator-list service; its path /github lists prefixes"},
    {"npm_registry_official", "https://registry.npmjs.org/", "official npm registry"},
    {"npm_registry_mirror", "https://registry.npmmirror.com/", "domestic npm registry mirror"},
    {"updater_endpoint_1",
     "https://ghfast.top/https://github.com/qx27hq/mossbell-launcher/releases/latest/download/"
     "latest.json",
     "self-update manifest, first try"},
    {"updater_endpoint_2",
     "https://gh-proxy.com/https://github.com/qx27hq/mossbell-launcher/releases/latest/download/"
     "latest.json",
     "self-update manifest, second try"},
    {"updater_endpoint_3",
     "https://github.com/qx27hq/mossbell-launcher/releases/latest/download/latest.json",
     "self-update manifest, GitHub itself"},
    {"node_mirror_npmmirror", "https://npmmirror.com",
     "npmmirror's Node.js mirror; releases under /mirrors/node/<version>/"},
    {"node_mirror_aliyun", "https://mirrors.aliyun.com",
     "Aliyun's Node.js mirror; releases under /nodejs-release/<version>/"},
    {"node_mirror_tsinghua", "https://mirrors.tuna.tsinghua.edu.cn",
     "Tsinghua University's Node.js mirror; releases under /nodejs-release/<version>/"},
    {"node_mirror_huawei", "https://mirrors.huaweicloud.com",
     "Huawei Cloud's Node.js mirror; releases under /nodejs/<version>/"},
    {"node_official", "https://nodejs.org", "the official Node.js download site; releases under /dist/<version>/"},
    {"webview2_download",
     "https://developer.microsoft.com/zh-cn/microsoft-edge/webview2/?form=MA13LH#download",
     "download page of the web-view runtime"},
    {"vc_redist_download", "https://aka.ms/vc14/vc_redist.x64.exe",
     "download of the C++ runtime"},
};

std::mutex mu;
std::optional<std::map<std::string, std::string, std::less<>>> values;

std::map<std::string, std::string, std::less<>> load() {
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& e : kTable) out.emplace(e.key, e.shipped);
  const char* file = std::getenv("MOSSBELL_ENDPOINTS");
  if (!file || !*file) return out;
  std::ifstream in(file, std::ios::binary);
  Json overrides = Json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!overrides.is_object()) {
    LOG_WARN(log::kLib, "MOSSBELL_ENDPOINTS {} is not a JSON object; shipped addresses stay", file);
    return out;
  }
  for (const auto& [key, value] : overrides.items()) {
    if (value.is_string() && out.contains(key)) out[key] = value.get<std::string>();
  }
  return out;
}

}  // namespace

const std::vector<EndpointEntry>& endpoint_table() { return kTable; }

const std::string& endpoint(std::string_view key) {
  std::lock_guard hold(mu);
  if (!values) values = load();
  auto it = values->find(key);
  if (it == values->end()) panic("unknown endpoint key " + std::string(key));
  return it->second;
}

void reload_endpoints_for_testing() {
  std::lock_guard hold(mu);
  values.reset();
}

}  // namespace mbl
