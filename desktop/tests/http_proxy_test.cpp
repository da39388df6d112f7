// The proxy of the launcher's own requests: the Internet Settings rules,
// and requests really going through a loopback proxy.
#include "utils/http/client.h"
#include "utils/http/proxy.h"

#include "support/fake_app.h"
#include "support/fake_environment.h"
#include "support/loopback_server.h"
#include "support/memory_registry.h"

#include <gtest/gtest.h>

using namespace mbl;
using mbl::testing::env_of;
using mbl::testing::LoopbackServer;
using mbl::testing::MemoryRegistry;
using platform::kInternetSettingsKey;
using platform::reg_dword;
using platform::reg_sz;
using platform::RegRoot;

namespace {

TEST(ProxyServerText, GivesTheProxyOfEachScheme) {
  struct Case {
    const char* server;
    std::string http, https;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"10.0.0.1:3128", "10.0.0.1:3128", "10.0.0.1:3128"},
      {"  user:pw@h:8080 ", "user:pw@h:8080", "user:pw@h:8080"},
      {"http=a:1;https=b:2", "a:1", "b:2"},
      {"http=a:1", "a:1", ""},
      {"https=b:2;ftp=f:21", "", "b:2"},
      {"socks=s:1080", "socks4://s:1080", "socks4://s:1080"},
      {"http=a:1; socks=s:1080", "a:1", "socks4://s:1080"},
      {"http=;https=b:2;junk", "", "b:2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http::proxy_for_scheme(c.server, "http"), c.http) << c.server;
    EXPECT_EQ(http::proxy_for_scheme(c.server, "https"), c.https) << c.server;
  }
}

TEST(ProxyOverride, BecomesTheHostsThatGoDirect) {
  const std::string loopback = "localhost,127.0.0.1,::1";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", loopback},
      {"intranet;*.corp.example; 10.*;192.168.1.*", "intranet,.corp.example,10.0.0.0/8,192.168.1.0/24," + loopback},
      {"<local>;a*b.example;300.*;1.2.3.4.*;*.*.example", loopback},
      {"127.0.0.0/8;::1", "127.0.0.0/8,::1," + loopback},
      {"*", "*," + loopback},
      {"<-loopback>;host", "host"},
  };
  for (const auto& [list, hosts] : cases) EXPECT_EQ(http::no_proxy_from_override(list), hosts) << list;
}

TEST(ProxyDiscovery, TheEnvironmentFirstThenTheSwitchedOnInternetSettings) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> vars;
    std::optional<std::string> server;
    std::optional<std::uint32_t> enable;
    std::optional<std::string> bypass;
    std::optional<http::ProxyRoute> route;
  };
  const std::vector<Case> cases = {
      {"nothing anywhere", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"switched on", {}, "p:8080", 1u, "*.lan",
       http::ProxyRoute{"p:8080", "p:8080", ".lan,localhost,127.0.0.1,::1"}},
      {"per scheme", {}, "https=s:443", 1u, std::nullopt,
       http::ProxyRoute{"", "s:443", "localhost,127.0.0.1,::1"}},
      {"switched off", {}, "p:8080", 0u, std::nullopt, std::nullopt},
      {"no switch", {}, "p:8080", std::nullopt, std::nullopt, std::nullopt},
      {"on without a server", {}, "", 1u, std::nullopt, std::nullopt},
      {"only ftp named", {}, "ftp=f:21", 1u, std::nullopt, std::nullopt},
      {"the environment names one: libcurl takes it",
       {{"HTTPS_PROXY", "http://env:1"}}, "p:8080", 1u, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    MemoryRegistry registry;
    registry.add_key(RegRoot::current_user, std::string(kInternetSettingsKey));
    auto set = [&](const char* name, platform::RegValue value) {
      registry.set(RegRoot::current_user, std::string(kInternetSettingsKey), name, std::move(value));
    };
    if (c.server) set("ProxyServer", reg_sz(*c.server));
    if (c.enable) set("ProxyEnable", reg_dword(*c.enable));
    if (c.bypass) set("ProxyOverride", reg_sz(*c.bypass));
    EXPECT_EQ(http::discover_proxy(env_of(c.vars), registry), c.route) << c.what;
  }
  EXPECT_EQ(http::discover_proxy(env_of({}), MemoryRegistry{}), std::nullopt) << "no key at all";
}

// The body of a GET, or its error.
asio::awaitable<std::string> body_of(http::ClientOptions options, std::string url) {
  auto client = http::Client::build(std::move(options));
  if (!client) co_return "client: " + client.error();
  auto response = co_await client->get(url);
  if (!response) co_return response.error();
  auto body = co_await response->read_all();
  co_return body ? *body : body.error();
}

TEST(ProxyRouting, RequestsGoThroughTheProxyUnlessTheirHostGoesDirect) {
  Runtime rt{2, 2};
  LoopbackServer proxy;
  LoopbackServer direct;
  // A proxied request names the whole address; the proxy answers it.
  proxy.route("http://mirror.invalid/node.tar.xz", mbl::testing::ok_route("through the proxy"));
  direct.route("/node.tar.xz", mbl::testing::ok_route("direct"));

  http::ClientOptions options;
  options.proxy = http::ProxyRoute{"127.0.0.1:" + std::to_string(proxy.port()), "", "localhost"};
  EXPECT_EQ(mbl::testing::run_task(rt, body_of(options, "http://mirror.invalid/node.tar.xz")),
            "through the proxy");

  options.proxy->no_proxy = http::no_proxy_from_override("");
  EXPECT_EQ(mbl::testing::run_task(rt, body_of(options, direct.url("/node.tar.xz"))), "direct");
  EXPECT_EQ(proxy.request_paths(), std::vector<std::string>{"http://mirror.invalid/node.tar.xz"});
}

}  // namespace
