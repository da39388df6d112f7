// The accelerator list: the list service's answer, the built-in default in
// front of it, and the measured fallback table, against loopback servers.
#include <gtest/gtest.h>

#include "config/accelerator_list.h"
#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/loopback_server.h"

using namespace mbl;
using namespace mbl::testing;
using namespace std::chrono_literals;

namespace {

// One server plays the list service and every accelerator: prefix i is
// "<server>/p<i>/", and the measured address is that prefix followed by
// the GitHub web root.
struct Accelerators {
  // One loopback server answers both the list path and every measured path, so request_paths()
  // shows every request a fetch made.
  LoopbackServer server;
  std::string prefix(int i) const { return server.url("/p" + std::to_string(i) + "/"); }
  std::string measured_path(int i) const { return "/p" + std::to_string(i) + "/https://github.test"; }
  // The endpoint table for the override; passing list replaces only the list service address, for
  // example with a port nothing listens on.
  Json endpoints(std::optional<std::string> list = std::nullopt) const {
    return {{"accelerator_list", list.value_or(server.url("/list"))},
            {"accelerator_default", prefix(1)},
            {"accelerator_second", prefix(2)},
            {"accelerator_fallback_3", prefix(3)},
            {"accelerator_fallback_4", prefix(4)},
            {"accelerator_fallback_5", prefix(5)},
            {"github_web", "https://github.test"}};
  }
  // Makes prefix i's measured address answer with the given status after the given delay before
  // its head, which sets the latency the fetch records.
  void reachable(int i, std::chrono::milliseconds delay = 0ms, int status = 200) {
    Route r = status_route(status, "ignored");
    r.head_delay = delay;
    server.route(measured_path(i), r);
  }
};

// Runs one fetch to completion on a fresh fake app's runtime and takes its value; limit bounds how
// long the list reply may take.
std::vector<ProxyItem> fetch(std::chrono::milliseconds limit = kAcceleratorListLimit) {
  FakeApp app;
  return run_task(app.runtime(), fetch_github_proxies(limit)).value();
}

std::vector<std::string> urls(const std::vector<ProxyItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.url);
  return out;
}

TEST(AcceleratorList, ServiceListIsAnsweredAsItCameWithTheDefaultInFront) {
  Accelerators a;
  EndpointOverride endpoints(a.endpoints());
  a.reachable(1, 30ms, 404);  // a 404 still counts as reachable
  a.server.route("/list/github",
                 ok_route(accelerator_list_reply(200, {{"https://b.test/", 80}, {"https://a.test/", 20}})));
  // The service's entries keep their own order, 80 before 20, behind the default, whose latency
  // comes from its answer delayed by 30 ms.
  const auto items = fetch();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(urls(items), (std::vector<std::string>{a.prefix(1), "https://b.test/", "https://a.test/"}));
  EXPECT_EQ(items[0].location, "Default");
  EXPECT_EQ(items[0].tag, "推荐");
  // The default's server text is its prefix without the final slash.
  EXPECT_EQ(items[0].server, a.prefix(1).substr(0, a.prefix(1).size() - 1));
  EXPECT_GE(items[0].latency, 30u);
  EXPECT_LT(items[0].latency, kUnreachableLatency);
  EXPECT_EQ(items[1].latency, 80u);
  EXPECT_EQ(a.server.requests().front().headers.at("User-Agent"), "mossBell-launcher");
}

TEST(AcceleratorList, ListHoldingTheDefaultIsAnsweredUnmeasured) {
  Accelerators a;
  EndpointOverride endpoints(a.endpoints());
  a.server.route("/list/github", ok_route(accelerator_list_reply(200, {{"https://b.test/", 80}, {a.prefix(1), 5}})));
  EXPECT_EQ(urls(fetch()), (std::vector<std::string>{"https://b.test/", a.prefix(1)}));
  // Every request went to the list path: a default that the service lists is not measured.
  for (const auto& path : a.server.request_paths()) EXPECT_EQ(path, "/list/github");

  // Without its final "/" the default does not count as listed.
  const auto bare = a.prefix(1).substr(0, a.prefix(1).size() - 1);
  a.server.route("/list/github", ok_route(accelerator_list_reply(200, {{bare, 5}})));
  EXPECT_EQ(urls(fetch()), (std::vector<std::string>{a.prefix(1), bare}));
  // An error status whose body is a good reply is still used.
  a.server.route("/list/github", status_route(503, accelerator_list_reply(200, {})));
  // The reply lists nothing, so only the default is left.
  const auto only_default = fetch();
  ASSERT_EQ(only_default.size(), 1u);
  EXPECT_EQ(only_default[0].location, "Default");
}

TEST(AcceleratorList, UnusableServiceGivesTheMeasuredFallbackTable) {
  Accelerators a;
  // With the 800 ms limit used below, prefix 1 at 600 ms and 4 at 300 ms still count as reachable,
  // and 2 counts despite its 500.
  a.reachable(1, 600ms);
  a.reachable(2, 0ms, 500);
  a.reachable(4, 300ms);
  // 3 and 5 answer 404 on their own: reachable too, and fast.
  Route slow = ok_route(accelerator_list_reply(200, {{"https://b.test/", 1}}));
  // The 1500 ms delay is past the 800 ms limit, so this otherwise good reply counts as unusable.
  slow.head_delay = 1500ms;
  struct Case {
    std::string name;
    std::optional<Route> list;  // none: nothing listens
  } cases[] = {{"code 500", ok_route(accelerator_list_reply(500, {{"https://b.test/", 1}}))},
               {"garbage", ok_route("<html>")},
               {"missing key", ok_route(R"({"code":200,"data":[]})")},
               {"slower than the limit", slow},
               {"unreachable", std::nullopt}};
  for (const auto& c : cases) {
    // The unreachable case points the list address at a loopback port nothing listens on.
    const auto list = c.list ? a.server.url("/list")
                             : "http://127.0.0.1:" + std::to_string(unused_loopback_port());
    EndpointOverride endpoints(a.endpoints(list));
    if (c.list) a.server.route("/list/github", *c.list);
    const auto items = fetch(800ms);
    ASSERT_EQ(items.size(), 5u) << c.name;
    // Sorted by latency, stable: 2, 3, 5 answer at once in table order.
    EXPECT_EQ(urls(items).back(), a.prefix(1)) << c.name;
    // Prefix 4 at 300 ms sits just before prefix 1 at 600 ms.
    EXPECT_EQ(urls(items)[3], a.prefix(4)) << c.name;
    for (const auto& item : items) {
      EXPECT_EQ(item.location, "回退");
      EXPECT_EQ(item.tag, "备用");
      EXPECT_EQ(item.ip, "");
      EXPECT_EQ(item.speed, 0.0);
      EXPECT_EQ(item.server, item.url.substr(0, item.url.size() - 1));  // "http://" stays: only https:// is cut
    }
  }
}

TEST(AcceleratorList, EveryPrefixUnreachableKeepsTableOrderAt9999) {
  // The list answers an object with no list, and every prefix points at one dead port, so every
  // latency ties at kUnreachableLatency and the table order stays.
  LoopbackServer list;
  list.route("/github", ok_route("{}"));
  const auto dead = "http://127.0.0.1:" + std::to_string(unused_loopback_port());
  EndpointOverride endpoints(Json{{"accelerator_list", list.url()},
                              {"accelerator_default", dead + "/1/"},
                              {"accelerator_second", dead + "/2/"},
                              {"accelerator_fallback_3", dead + "/3/"},
                              {"accelerator_fallback_4", dead + "/4/"},
                              {"accelerator_fallback_5", dead + "/5/"}});
  const auto items = fetch(2s);
  ASSERT_EQ(items.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(items[i].url, dead + "/" + std::to_string(i + 1) + "/");
    EXPECT_EQ(items[i].latency, kUnreachableLatency);
  }
}

TEST(AcceleratorList, CommandRowAnswersTheListAsJson) {
  Accelerators a;
  EndpointOverride endpoints(a.endpoints());
  a.server.route("/list/github", ok_route(accelerator_list_reply(200, {{a.prefix(1), 7}})));
  FakeApp app;
  // The command takes no arguments; its JSON answer carries each item's url and latency, here the
  // listed default with the service's 7.
  const auto answer = invoke_command(app, "fetch_github_proxies", Json::object());
  ASSERT_TRUE(answer && answer->ok);
  const auto list = Json::parse(answer->json);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["url"], a.prefix(1));
  EXPECT_EQ(list[0]["latency"], 7);
}

}  // namespace
