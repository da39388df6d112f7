// The proxy tests of the settings page: which proxy a test client takes,
// and timed requests that really go through a loopback proxy.
#include "network/connection_tests.h"
#include "network/proxy_choice.h"

#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/loopback_proxy.h"
#include "support/loopback_server.h"
#include "support/temp_launcher.h"
#include "support/tls_server.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;

namespace {

// Rows are (stored text, expected address). Text without "=" comes back whole. Otherwise the rows
// show the first entry's value being taken: an empty leading entry is skipped, an entry whose
// value itself holds "=" is passed over, and a leading "=" gives what follows it.
TEST(SystemProxyServer, TheAddressPartOfTheStoredText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1:7890", "127.0.0.1:7890"},
      {"http=127.0.0.1:7890;https=127.0.0.1:7891", "127.0.0.1:7890"},
      {"https=a:1;http=b:2", "a:1"},
      {"socks=127.0.0.1:1080", "127.0.0.1:1080"},
      {"http=a=b;https=c:3", "c:3"},
      {"=abc", "abc"},
      {";http=a:1", "a:1"},
      {"ftp=f:21;socks=s:1", "f:21"},
      {" http=a:1", "a:1"},  // untrimmed: " http" names no scheme, so after the first "="
  };
  for (const auto& [server, address] : cases) EXPECT_EQ(parse_system_proxy_server(server), address) << server;
}

// A ProxyRequest is mode, host, port and, in the proxy-mode rows, a fourth field set to true. The
// system proxy is handed in as a callable, so each row supplies its own stored setting.
TEST(ProxyChoice, ByModeHostAndPort) {
  struct Case {
    const char* what;
    ProxyRequest request;
    std::optional<SystemProxy> system;
    std::optional<std::string> proxy;  // nullopt: no proxy at all
  };
  const std::vector<Case> cases = {
      {"custom", {"custom", "127.0.0.1", 7890}, std::nullopt, "http://127.0.0.1:7890"},
      {"custom IPv6", {"custom", "[::1]", 7890}, std::nullopt, "http://[::1]:7890"},
      {"system, switched on", {"system", "", 0}, SystemProxy{"http=p.lan:3128;https=q:1", true},
       "http://p.lan:3128"},
      {"system, switched off", {"system", "", 0}, SystemProxy{"p.lan:3128", false}, std::nullopt},
      {"system, none stored", {"system", "", 0}, std::nullopt, std::nullopt},
      {"proxy mode where it counts", {"proxy", "https://p.lan:8443", 1, true}, std::nullopt,
       "https://p.lan:8443"},
      {"proxy mode without a scheme", {"proxy", "p.lan:8080", 1, true}, std::nullopt, "http://p.lan:8080"},
      {"proxy mode where it does not count", {"proxy", "p.lan:8080", 1}, std::nullopt, std::nullopt},
      {"none", {"none", "p.lan", 8080}, SystemProxy{"p.lan:3128", true}, std::nullopt},
      {"a mode is compared exactly", {"Custom", "p.lan", 8080}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    http::ClientOptions options;
    const auto chosen = choose_proxy(options, c.request, [&] { return c.system; });
    // ASSERT, so a refused choice stops the row before its options are inspected.
    ASSERT_TRUE(chosen) << c.what << ": " << chosen.error();
    if (c.proxy) {
      // One URL fills both of the route's first two fields, with the third left empty.
      EXPECT_EQ(options.proxy, (http::ProxyRoute{*c.proxy, *c.proxy, ""})) << c.what;
      EXPECT_FALSE(options.direct) << c.what;
    } else {
      EXPECT_TRUE(options.direct) << c.what << ": not even the environment's proxy";
    }
  }
}

TEST(ProxyChoice, RefusedAddressesNameTheirSource) {
  // Custom-mode hosts are refused when they carry a path and query, user information, their own
  // port or nothing at all. Proxy-mode URLs with a non-HTTP scheme or a path are refused too. A
  // bad system proxy gets its own prefix, so the message tells which setting is wrong.
  const std::vector<std::tuple<ProxyRequest, std::optional<SystemProxy>, std::string>> cases = {
      {{"custom", "evil.example/path?", 80}, std::nullopt, "Invalid proxy: "},
      {{"custom", "user@p.lan", 80}, std::nullopt, "Invalid proxy: "},
      {{"custom", "p.lan:1", 80}, std::nullopt, "Invalid proxy: "},
      {{"custom", "", 80}, std::nullopt, "Invalid proxy: "},
      {{"proxy", "ftp://p.lan:21", 0, true}, std::nullopt, "Invalid proxy: "},
      {{"proxy", "http://p.lan:8080/some/path", 0, true}, std::nullopt, "Invalid proxy: "},
      {{"system", "", 0}, SystemProxy{"http=bad host:1", true}, "Invalid system proxy: "},
  };
  for (const auto& [request, system, prefix] : cases) {
    http::ClientOptions options;
    const auto chosen = choose_proxy(options, request, [&] { return system; });
    ASSERT_FALSE(chosen) << request.mode << " " << request.host;
    EXPECT_TRUE(chosen.error().starts_with(prefix)) << chosen.error();
  }
}

// Each test gets a fresh launcher, app, plain loopback site and loopback proxy.
class ProxyTest : public ::testing::Test {
 protected:
  TempLauncher launcher;
  FakeApp app;
  LoopbackServer site;
  LoopbackProxy proxy;

  // Sends the command with mode, host and port as its arguments. A command that gives no answer
  // becomes a failed answer reading "no answer", so assertions still print something.
  Answer invoke(const std::string& command, const std::string& mode, const std::string& host, int port) {
    return invoke_command(app, command, Json{{"mode", mode}, {"host", host}, {"port", port}})
        .value_or(Answer{false, "no answer"});
  }
};

TEST_F(ProxyTest, CustomModeSendsTheRequestThroughTheProxyAndAnyStatusCounts) {
  site.route("/", status_route(500, "search engine trouble"));
  EndpointOverride endpoints(Json{{"proxy_test_page", site.url()}});
  // The site answers 500, yet the answer is a success: any status proves the path works. The
  // answer itself is the timing, as a non-negative integer.
  const auto answer = invoke("test_network_proxy", "custom", "127.0.0.1", proxy.port());
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_GE(std::stoll(answer.json), 0);
  // A plain HTTP page goes through the proxy as an absolute-form request line naming the full URL.
  EXPECT_EQ(proxy.request_lines(), std::vector<std::string>{"GET " + site.url("/") + " HTTP/1.1"});
  EXPECT_EQ(site.request_paths(), std::vector<std::string>{"/"});
}

TEST_F(ProxyTest, AnHttpsPageIsTunnelledThroughTheProxy) {
  SelfSignedTlsServer tls;
  EndpointOverride endpoints(Json{{"proxy_test_page", tls.url("/")}});
  const auto answer = invoke("test_network_proxy", "custom", "127.0.0.1", proxy.port());
  // The tunnel stood; the certificate nobody trusts then ends the request.
  EXPECT_FALSE(answer.ok);
  // The answer is a JSON string, hence the leading quote.
  EXPECT_TRUE(answer.json.starts_with("\"Connection failed: ")) << answer.json;
  const auto authority = tls.url("").substr(std::string("https://").size());
  EXPECT_EQ(proxy.request_lines(), std::vector<std::string>{"CONNECT " + authority + " HTTP/1.1"});
}

TEST_F(ProxyTest, NoProxyModesGoDirectEvenWhenTheEnvironmentNamesOne) {
  site.route("/", ok_route("home"));
  EndpointOverride endpoints(Json{{"proxy_test_page", site.url()}});
  ScopedEnv http_proxy("http_proxy", "http://" + proxy.address());
  // "proxy" without the fourth field and an unknown mode both go direct, like "none". The proxy
  // sees nothing and the site gets all three requests, though http_proxy names the proxy.
  for (const char* mode : {"none", "proxy", "anything"}) {
    const auto answer = invoke("test_network_proxy", mode, proxy.address(), proxy.port());
    EXPECT_TRUE(answer.ok) << mode << ": " << answer.json;
  }
  EXPECT_TRUE(proxy.request_lines().empty());
  EXPECT_EQ(site.request_paths().size(), 3u);
}

TEST_F(ProxyTest, NothingListeningAtTheProxy) {
  EndpointOverride endpoints(Json{{"proxy_test_page", site.url()}});
  // A port where nothing listens makes the connection fail before the site is reached.
  const auto answer = invoke("test_network_proxy", "custom", "127.0.0.1", unused_loopback_port());
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.json.starts_with("\"Connection failed: ")) << answer.json;
  EXPECT_TRUE(site.request_paths().empty());
}

TEST_F(ProxyTest, GithubConnectionCountsOnlyASuccessAndSendsItsHeaders) {
  site.route("/", ok_route("github home"));
  LoopbackServer forbidding;
  forbidding.route("/", status_route(403));
  {
    EndpointOverride endpoints(Json{{"github_home", site.url()}});
    // Unlike test_network_proxy above, where mode proxy went direct, this command goes through the
    // proxy with only mode, host and port given.
    const auto answer = invoke("test_github_connection", "proxy", proxy.address(), 1);
    EXPECT_TRUE(answer.ok) << answer.json;
    ASSERT_EQ(site.requests().size(), 1u);
    EXPECT_EQ(site.requests()[0].headers.at("User-Agent"), "MossBell-launcher");
    EXPECT_EQ(site.requests()[0].headers.at("Accept"), "application/vnd.github.v3+json");
    EXPECT_EQ(proxy.request_lines().size(), 1u) << "mode proxy: the host alone names the proxy";
  }
  {
    EndpointOverride endpoints(Json{{"github_home", forbidding.url()}});
    // Unlike the proxy test, where a 500 still succeeded, a 403 here is a failure answered as
    // "HTTP 403".
    EXPECT_EQ(invoke("test_github_connection", "none", "", 0), (Answer{false, R"("HTTP 403")"}));
  }
  {
    EndpointOverride endpoints(Json{{"github_home", "http://127.0.0.1:" + std::to_string(unused_loopback_port())}});
    const auto answer = invoke("test_github_connection", "none", "", 0);
    // An unreachable page fails with the connection-failure prefix checked here.
    EXPECT_TRUE(answer.json.starts_with("\"连接失败: ")) << answer.json;
  }
}

TEST_F(ProxyTest, GithubConnectionNeedsGit) {
  site.route("/", ok_route("github home"));
  EndpointOverride endpoints(Json{{"github_home", site.url()}});
  // An empty scratch folder as PATH leaves no git to find. The git check comes before any request,
  // so the site stays untouched.
  ScopedEnv path("PATH", launcher.scratch("empty-path").string());
  EXPECT_EQ(invoke("test_github_connection", "none", "", 0), (Answer{false, R"("Git not found")"}));
  EXPECT_TRUE(site.request_paths().empty());
}

}  // namespace
