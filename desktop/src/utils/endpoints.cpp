/*
 * Maps each endpoint key to an address. The shipped table gives a value for every key, and a JSON
 * object in the file named by MOSSBELL_ENDPOINTS may replace some of them. The merged map is built
 * on the first call to endpoint, under a mutex, and kept for the process.
 * reload_endpoints_for_testing drops it, so the next call reads the table and the file again, and
 * a lookup of a key without a table entry panics.
 */
#include "utils/endpoints.h"

#include <nlohmann/json.hpp>
#include "utils/crash.h"
#include "utils/log.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace mbl {
namespace {

// Each entry pairs a key with its shipped address and a description. The key's name is also the
// map key, so the override file must use these names.
const std::vector<EndpointEntry> kTable = {
    {endpoints::kGithubHost, "github.com", "host name that marks an address as a GitHub download"},
    {endpoints::kGithubApiHost, "api.github.com", "host name of the GitHub API (never prefixed)"},
    {endpoints::kGithubRawHost, "raw.githubusercontent.com",
     "host name of GitHub's raw files, prefixed by the server's interceptor"},
    {endpoints::kAcceleratorDefault, "https://ghfast.top/", "built-in GitHub-accelerator prefix"},
    {endpoints::kAcceleratorSecond, "https://gh-proxy.com/", "second accelerator prefix (self-update)"},
    {endpoints::kAcceleratorList, "https://ghproxy-list.mossbell.app",
     "accelerator-list service; its path /github lists prefixes"},
    {endpoints::kAcceleratorFallback3, "https://gh.llkk.cc/", "third prefix of the fallback table"},
    {endpoints::kAcceleratorFallback4, "https://ghproxy.net/", "fourth prefix of the fallback table"},
    {endpoints::kAcceleratorFallback5, "https://gh-proxy.net/", "fifth prefix of the fallback table"},
    {endpoints::kGithubWeb, "https://github.com",
     "GitHub's web site root, appended to a prefix to measure its latency"},
    {endpoints::kMossbellReleases, "https://api.github.com/repos/MossBell/MossBell/releases",
     "release list of MossBell's repository (GitHub API, never prefixed)"},
    {endpoints::kNpmRegistryOfficial, "https://registry.npmjs.org/", "official npm registry"},
    {endpoints::kNpmRegistryMirror, "https://registry.npmmirror.com/", "domestic npm registry mirror"},
    {endpoints::kUpdaterEndpoint1,
     "https://ghfast.top/https://github.com/qx27hq/mossbell-launcher/releases/latest/download/"
     "latest.json",
     "self-update manifest, first try"},
    {endpoints::kUpdaterEndpoint2,
     "https://gh-proxy.com/https://github.com/qx27hq/mossbell-launcher/releases/latest/download/"
     "latest.json",
     "self-update manifest, second try"},
    {endpoints::kUpdaterEndpoint3,
     "https://github.com/qx27hq/mossbell-launcher/releases/latest/download/latest.json",
     "self-update manifest, GitHub itself"},
    {endpoints::kNodeMirrorNpmmirror, "https://npmmirror.com",
     "npmmirror's Node.js mirror; releases under /mirrors/node/<version>/"},
    {endpoints::kNodeMirrorAliyun, "https://mirrors.aliyun.com",
     "Aliyun's Node.js mirror; releases under /nodejs-release/<version>/"},
    {endpoints::kNodeMirrorTsinghua, "https://mirrors.tuna.tsinghua.edu.cn",
     "Tsinghua University's Node.js mirror; releases under /nodejs-release/<version>/"},
    {endpoints::kNodeMirrorHuawei, "https://mirrors.huaweicloud.com",
     "Huawei Cloud's Node.js mirror; releases under /nodejs/<version>/"},
    {endpoints::kNodeOfficial, "https://nodejs.org", "the official Node.js download site; releases under /dist/<version>/"},
    {endpoints::kWebview2Download,
     "https://developer.microsoft.com/zh-cn/microsoft-edge/webview2/?form=MA13LH#download",
     "download page of the web-view runtime"},
    {endpoints::kVcRedistDownload, "https://aka.ms/vc14/vc_redist.x64.exe",
     "download of the C++ runtime"},
    {endpoints::kGithubRaw, "https://raw.githubusercontent.com",
     "GitHub's raw-content host (the network tests fetch a file of MossBell's repository)"},
    {endpoints::kGithubHome, "https://www.github.com",
     "GitHub's home page, a host of its own beside github_web (the network tests)"},
    {endpoints::kProxyTestPage, "https://www.baidu.com",
     "home page of a large search engine, requested through the proxy under test"},
    {endpoints::kTcpingPage, "https://www.itdog.cn",
     "TCP-ping web service; its pages /tcping/<target> and /tcping_ipv6/<target>"},
    {endpoints::kProbeResolverIpv4, "223.5.5.5",
     "public resolver a UDP socket is connected to (nothing is sent) to learn the IPv4 route"},
    {endpoints::kProbeResolverIpv6, "2400:3200::1",
     "the same resolver's IPv6 address, to learn the IPv6 route"},
    {endpoints::kEchoIpv4_1, "https://ipv4.icanhazip.com", "first IPv4 address echo service"},
    {endpoints::kEchoIpv4_2, "https://api.ipify.org", "second IPv4 address echo service"},
    {endpoints::kEchoIpv4_3, "https://api-ipv4.ip.sb", "third IPv4 address echo service"},
    {endpoints::kEchoIpv4_4, "https://4.ipw.cn", "fourth IPv4 address echo service"},
    {endpoints::kEchoIpv4_5, "https://v4.ident.me", "fifth IPv4 address echo service"},
    {endpoints::kEchoIpv6_1, "https://ipv6.icanhazip.com", "the first echo service over IPv6"},
    {endpoints::kEchoIpv6_2, "https://api6.ipify.org", "the second echo service over IPv6"},
    {endpoints::kEchoIpv6_3, "https://api-ipv6.ip.sb", "the third echo service over IPv6"},
    {endpoints::kEchoIpv6_4, "https://6.ipw.cn", "the fourth echo service over IPv6"},
    {endpoints::kEchoIpv6_5, "https://v6.ident.me", "the fifth echo service over IPv6"},
};

// Guards `values`; both the lazy load and the reset take it.
std::mutex mu;
// Empty until the first lookup. The transparent comparator lets find compare the key's name
// without building a std::string.
std::optional<std::map<std::string, std::string, std::less<>>> values;

std::map<std::string, std::string, std::less<>> load() {
  std::map<std::string, std::string, std::less<>> out;
  // emplace never overwrites, so if two entries shared a name the first would win.
  for (const auto& e : kTable) out.emplace(e.key.name, e.shipped);
  const char* file = std::getenv("MOSSBELL_ENDPOINTS");
  // An unset or empty variable means no overrides at all.
  if (!file || !*file) return out;
  std::ifstream in(file, std::ios::binary);
  // With exceptions off, an unreadable file or bad JSON yields a discarded value instead of a
  // throw. That value is not an object, so the warning below covers those cases too.
  nlohmann::json overrides = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!overrides.is_object()) {
    LOG_WARN(log::kLib, "MOSSBELL_ENDPOINTS {} is not a JSON object; shipped addresses stay", file);
    return out;
  }
  for (const auto& [key, value] : overrides.items()) {
    // Only string values for keys already in the table count. Unknown keys and values of other
    // types are skipped without a warning, so a number given for a known key leaves its shipped
    // address in place.
    if (value.is_string() && out.contains(key)) out[key] = value.get<std::string>();
  }
  return out;
}

}  // namespace

// The shipped entries, not the values in effect after overrides.
const std::vector<EndpointEntry>& endpoint_table() { return kTable; }

const std::string& endpoint(EndpointKey key) {
  std::lock_guard hold(mu);
  // The first caller pays for the environment and the file; the lock makes concurrent first calls
  // load only once.
  if (!values) values = load();
  auto it = values->find(key.name);
  // Overrides only replace values, so every key in kTable is present after load.
  if (it == values->end()) panic("endpoint key missing from the table: " + std::string(key.name));
  // The reference points into the cached map, which stays in place until the next reload.
  return it->second;
}

void reload_endpoints_for_testing() {
  std::lock_guard hold(mu);
  // The next endpoint call loads again and picks up a changed MOSSBELL_ENDPOINTS file.
  values.reset();
}

}  // namespace mbl
