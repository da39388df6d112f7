#pragma once
// Every outside address the launcher uses, in one table with its shipped
// value. When MOSSBELL_ENDPOINTS names a JSON file (an object of texts), its
// keys replace the shipped values: tests point the real program at loopback
// servers this way. The file is read once, at the first lookup.
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

// A key of the table. Code names keys only through the constants below, so
// a mistyped key does not build.
struct EndpointKey {
  std::string_view name;
};

namespace endpoints {
inline constexpr EndpointKey kGithubHost{"github_host"};
inline constexpr EndpointKey kGithubApiHost{"github_api_host"};
inline constexpr EndpointKey kGithubRawHost{"github_raw_host"};
inline constexpr EndpointKey kAcceleratorDefault{"accelerator_default"};
inline constexpr EndpointKey kAcceleratorSecond{"accelerator_second"};
inline constexpr EndpointKey kAcceleratorList{"accelerator_list"};
inline constexpr EndpointKey kAcceleratorFallback3{"accelerator_fallback_3"};
inline constexpr EndpointKey kAcceleratorFallback4{"accelerator_fallback_4"};
inline constexpr EndpointKey kAcceleratorFallback5{"accelerator_fallback_5"};
inline constexpr EndpointKey kGithubWeb{"github_web"};
inline constexpr EndpointKey kMossbellReleases{"mossbell_releases"};
inline constexpr EndpointKey kNpmRegistryOfficial{"npm_registry_official"};
inline constexpr EndpointKey kNpmRegistryMirror{"npm_registry_mirror"};
inline constexpr EndpointKey kNodeMirrorNpmmirror{"node_mirror_npmmirror"};
inline constexpr EndpointKey kNodeMirrorAliyun{"node_mirror_aliyun"};
inline constexpr EndpointKey kNodeMirrorTsinghua{"node_mirror_tsinghua"};
inline constexpr EndpointKey kNodeMirrorHuawei{"node_mirror_huawei"};
inline constexpr EndpointKey kNodeOfficial{"node_official"};
inline constexpr EndpointKey kVcRedistDownload{"vc_redist_download"};
inline constexpr EndpointKey kUpdaterEndpoint1{"updater_endpoint_1"};
inline constexpr EndpointKey kUpdaterEndpoint2{"updater_endpoint_2"};
inline constexpr EndpointKey kUpdaterEndpoint3{"updater_endpoint_3"};
inline constexpr EndpointKey kWebview2Download{"webview2_download"};
inline constexpr EndpointKey kGithubRaw{"github_raw"};
inline constexpr EndpointKey kGithubHome{"github_home"};
inline constexpr EndpointKey kProxyTestPage{"proxy_test_page"};
inline constexpr EndpointKey kTcpingPage{"tcping_page"};
inline constexpr EndpointKey kProbeResolverIpv4{"probe_resolver_ipv4"};
inline constexpr EndpointKey kProbeResolverIpv6{"probe_resolver_ipv6"};
inline constexpr EndpointKey kEchoIpv4_1{"echo_ipv4_1"};
inline constexpr EndpointKey kEchoIpv4_2{"echo_ipv4_2"};
inline constexpr EndpointKey kEchoIpv4_3{"echo_ipv4_3"};
inline constexpr EndpointKey kEchoIpv4_4{"echo_ipv4_4"};
inline constexpr EndpointKey kEchoIpv4_5{"echo_ipv4_5"};
inline constexpr EndpointKey kEchoIpv6_1{"echo_ipv6_1"};
inline constexpr EndpointKey kEchoIpv6_2{"echo_ipv6_2"};
inline constexpr EndpointKey kEchoIpv6_3{"echo_ipv6_3"};
inline constexpr EndpointKey kEchoIpv6_4{"echo_ipv6_4"};
inline constexpr EndpointKey kEchoIpv6_5{"echo_ipv6_5"};
}  // namespace endpoints

struct EndpointEntry {
  EndpointKey key;
  std::string_view shipped;
  std::string_view meaning;
};

// The table in its shipped form (for the README and for tests).
const std::vector<EndpointEntry>& endpoint_table();

// The value of `key`.
const std::string& endpoint(EndpointKey key);

// Tests: forget the values read so far, so that the next lookup reads
// MOSSBELL_ENDPOINTS again.
void reload_endpoints_for_testing();

}  // namespace mbl
