/*
 * Tests how a download address becomes candidate URLs, one per prefix, and how select_download_url
 * races those candidates and keeps the first success. Prefixes come from github_proxy_prefixes,
 * which merges the GitHub accelerator settings with the fastest entries of a list fetched from a
 * service. EndpointOverride points the GitHub host names and the list address at a loopback
 * server, so every request stays local and can be counted. The Candidates fixture shares one
 * runtime and one server across a test, and request_paths lets a test see which paths were asked
 * and how often.
 */
#include "utils/download_candidates.h"

#include "installer/github_prefixes.h"

#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

#include "platform/current_exe.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace std::chrono_literals;
using mbl::testing::EndpointOverride;
using mbl::testing::LoopbackServer;
using mbl::testing::ok_route;
using mbl::testing::Route;
using mbl::testing::run_task;
using mbl::testing::status_route;
using Prefixes = std::vector<std::string>;

namespace {

ProxyItem item(std::string url, std::uint32_t latency) {
  ProxyItem p;
  p.url = std::move(url);
  p.latency = latency;
  return p;
}

GithubProxyConfig accelerator(bool enable, std::string url) {
  GithubProxyConfig g;
  g.enable = enable;
  g.url = std::move(url);
  return g;
}

// What a race ended with: the winner and its whole body, or the failure.
struct RaceEnd {
  std::string winner;
  std::string body;
  std::string error;
};

// Asks select_download_url for the winning candidate, then reads the whole body from that same
// response. A failed body read is folded into `body` as a "BODY FAILED" text, while a failed race
// fills only `error`.
asio::awaitable<RaceEnd> race(std::string url, Prefixes prefixes) {
  auto client = http::Client::build();
  auto chosen = co_await select_download_url(*client, url, prefixes);
  if (!chosen) co_return RaceEnd{"", "", chosen.error()};
  auto body = co_await chosen->response.read_all();
  co_return RaceEnd{chosen->url, body.value_or("BODY FAILED: " + body.error()), ""};
}

class Candidates : public ::testing::Test {
 protected:
  Runtime rt{2, 2};
  LoopbackServer server;
  // The override makes fake-github and api.fake-github count as GitHub hosts and sends the
  // accelerator list request to the server's /list path.
  EndpointOverride endpoints{Json{{"github_host", "fake-github"},
                                  {"github_api_host", "api.fake-github"},
                                  {"accelerator_list", server.url("/list")}}};
  // An address the race treats as a GitHub download, served by `server`.
  std::string gh(const std::string& file) { return server.url("/fake-github/owner/repo/" + file); }
  // prefix gives the server address plus "/name/", so a prefixed candidate is that text followed
  // by the whole original URL; behind builds the same concatenation to compare with a winner.
  std::string prefix(const std::string& name) { return server.url("/" + name + "/"); }
  std::string behind(const std::string& name, const std::string& url) { return prefix(name) + url; }
  // Counts exact matches among all requests the server has received so far, so tests compare
  // counts taken before and after a step.
  std::size_t requests_for(const std::string& path) {
    const auto paths = server.request_paths();
    return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
  }
  Prefixes prefixes_for(GithubProxyConfig g, ProxyMode mode) {
    return run_task(rt, github_proxy_prefixes(std::move(g), mode));
  }
  RaceEnd run_race(const std::string& url, Prefixes prefixes) {
    return run_task(rt, race(url, std::move(prefixes)));
  }
};

}  // namespace

TEST_F(Candidates, OnePerPrefixInOrderButNeverForTheApi) {
  const Prefixes prefixes{"", "https://accel.one/", "https://no-slash.example"};
  EXPECT_EQ(build_download_candidates(prefixes, "https://fake-github/o/r/a.zip"),
            (Prefixes{"https://fake-github/o/r/a.zip", "https://accel.one/https://fake-github/o/r/a.zip",
                      "https://no-slash.examplehttps://fake-github/o/r/a.zip"}));
  EXPECT_EQ(build_download_candidates(prefixes, "https://api.fake-github/repos/o/r/releases"),
            Prefixes{"https://api.fake-github/repos/o/r/releases"});
}

TEST(ProxySort, ByLatencyKeepingTheServiceOrderOfTies) {
  // Expected order: d (50), b (100), c (100), a (300). b stays ahead of c, so the sort must keep
  // the list order of equal latencies.
  std::vector<ProxyItem> items{item("a", 300), item("b", 100), item("c", 100), item("d", 50)};
  sort_proxies_by_latency(items);
  std::vector<std::string> order;
  for (const auto& i : items) order.push_back(i.url);
  EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "c", "a"}));
}

TEST_F(Candidates, PrefixesComeFromTheSettingsAndTheThreeFastestListedOnes) {
  // Of the five entries, only the three fastest (fast 50, mine 100, tie 100) are expected to be
  // used; slow and fourth never appear.
  server.route("/list/github", ok_route(mbl::testing::accelerator_list_reply(200, {{"https://slow/", 300},
                                                         {"https://mine/", 100},
                                                         {"https://tie/", 100},
                                                         {"https://fast/", 50},
                                                         {"https://fourth/", 400}})));
  struct Case {
    const char* name;
    GithubProxyConfig github;
    ProxyMode mode;
    Prefixes expected;
  };
  // Only none mode with the accelerator off skips the list and gives just the direct entry.
  // Otherwise the direct "" comes first, then the configured prefix when it is non-empty, even
  // when it is disabled under a proxy mode, then the listed three in latency order without
  // repeats.
  const Case cases[] = {
      {"off, no proxy", accelerator(false, "https://mine/"), ProxyMode::none, {""}},
      {"off, system proxy", accelerator(false, "https://cfg/"), ProxyMode::system,
       {"", "https://cfg/", "https://fast/", "https://mine/", "https://tie/"}},
      // The configured prefix keeps its place; the listed copy still counts
      // as one of the three.
      {"on, configured prefix listed", accelerator(true, "https://mine/"), ProxyMode::none,
       {"", "https://mine/", "https://fast/", "https://tie/"}},
      {"custom proxy, empty prefix", accelerator(false, ""), ProxyMode::custom,
       {"", "https://fast/", "https://mine/", "https://tie/"}},
      {"prefix stored unchanged", accelerator(true, " odd prefix"), ProxyMode::none,
       {"", " odd prefix", "https://fast/", "https://mine/", "https://tie/"}},
  };
  for (const auto& c : cases) {
    const auto asked_before = requests_for("/list/github");
    EXPECT_EQ(prefixes_for(c.github, c.mode), c.expected) << c.name;
    // Expected requests: 0 for none mode with the accelerator disabled, 1 for every other case.
    EXPECT_EQ(requests_for("/list/github") - asked_before, c.mode == ProxyMode::none && !c.github.enable ? 0u : 1u)
        << c.name << ": the service is asked only when prefixes are wanted";
  }
}

TEST_F(Candidates, AListServiceThatFailsOnlyLeavesItsPrefixesOut) {
  // A 4 s delay before the headers exceeds the 3 s limit named in the case, so the list counts as
  // failed.
  Route slow = ok_route(mbl::testing::accelerator_list_reply(200, {{"https://late/", 1}}));
  slow.head_delay = 4s;
  // An HTTP 500 whose body reports code 200 is still expected to supply its entry, so the body's
  // code decides, not the HTTP status.
  Route wrong_status = status_route(500, mbl::testing::accelerator_list_reply(200, {{"https://from-500/", 1}}));
  struct Case {
    const char* name;
    Route reply;
    Prefixes expected;
  };
  // Each broken reply leaves only the direct entry and the configured prefix, and a one-item list
  // simply contributes its single entry.
  const Case cases[] = {
      {"code other than 200", ok_route(mbl::testing::accelerator_list_reply(500, {{"https://x/", 1}})), {"", "https://cfg/"}},
      {"not JSON", ok_route("<html>busy</html>"), {"", "https://cfg/"}},
      {"wrong record", ok_route(R"({"code":200,"msg":"ok","data":[{"url":"https://x/"}]})"), {"", "https://cfg/"}},
      {"slower than 3 s", slow, {"", "https://cfg/"}},
      {"HTTP 500 with a good body", wrong_status, {"", "https://cfg/", "https://from-500/"}},
      {"one item", ok_route(mbl::testing::accelerator_list_reply(200, {{"https://only/", 900}})), {"", "https://cfg/", "https://only/"}},
  };
  for (const auto& c : cases) {
    server.route("/list/github", c.reply);
    EXPECT_EQ(prefixes_for(accelerator(true, "https://cfg/"), ProxyMode::none), c.expected) << c.name;
  }
}

// The direct URL fails at once with 404, p1 succeeds after 300 ms and p2 after 3 s. p1 winning
// shows that an early failure does not end the race and the first success does.
TEST_F(Candidates, APrefixedSuccessBeatsAnEarlierDirectRefusal) {
  const auto url = gh("a.zip");
  server.route("/fake-github/owner/repo/a.zip", status_route(404));
  Route slow_ok = ok_route("archive via p1");
  slow_ok.head_delay = 300ms;
  server.route("/p1/" + url, slow_ok);
  Route slower_ok = ok_route("archive via p2");
  slower_ok.head_delay = 3s;
  server.route("/p2/" + url, slower_ok);

  auto end = run_race(url, {"", prefix("p1"), prefix("p2")});
  EXPECT_EQ(end.error, "");
  EXPECT_EQ(end.winner, behind("p1", url));
  EXPECT_EQ(end.body, "archive via p1");
  // A single p1 request means the winner's response is read for the body, not requested a second
  // time.
  EXPECT_EQ(requests_for("/p1/" + url), 1u) << "the winning answer is the download; nothing is asked twice";
  EXPECT_EQ(requests_for("/fake-github/owner/repo/a.zip"), 1u);
}

// p2 has no route, so it fails with 404 as quickly as the direct URL does. p1's 503 arrives after
// 400 ms, last of all, and is the failure reported.
TEST_F(Candidates, WhenEveryCandidateFailsTheLastFailureIsReported) {
  const auto url = gh("b.zip");
  server.route("/fake-github/owner/repo/b.zip", status_route(404));
  Route late = status_route(503);
  late.head_delay = 400ms;
  server.route("/p1/" + url, late);
  auto end = run_race(url, {"", prefix("p1"), prefix("p2")});
  EXPECT_EQ(end.error, "All download attempts failed: HTTP Error: 503 Service Unavailable");

  // Nothing listens on that port, so the dead prefix is refused at once, while the direct 404 now
  // arrives only after 400 ms.
  const auto dead_prefix = "http://127.0.0.1:" + std::to_string(mbl::testing::unused_loopback_port()) + "/dead/";
  Route slow_404 = status_route(404);
  slow_404.head_delay = 400ms;
  server.route("/fake-github/owner/repo/b.zip", slow_404);
  end = run_race(url, {"", dead_prefix});
  EXPECT_EQ(end.error, "All download attempts failed: HTTP Error: 404 Not Found")
      << "the refused connection failed first, the slow 404 last";
}

// Addresses other than GitHub downloads get only the bare candidate, and a single failure is
// reported without the "All download attempts failed" wrapper.
TEST_F(Candidates, OtherAddressesAreAskedOnceAndNeverPrefixed) {
  server.route("/elsewhere/file.zip", status_route(500));
  auto end = run_race(server.url("/elsewhere/file.zip"), {"", prefix("p1")});
  EXPECT_EQ(end.error, "HTTP Error: 500 Internal Server Error");

  const auto api = server.url("/api.fake-github/repos/o/r/releases");
  end = run_race(api, {"", prefix("p1")});
  // The API path has no route, so the server's 404 is returned; the p1 prefix is still not tried.
  EXPECT_EQ(end.error, "HTTP Error: 404 Not Found");

  server.route("/raw/file.txt", ok_route("raw"));
  end = run_race(server.url("/raw/file.txt"), {"", prefix("p1")});
  EXPECT_EQ(end.winner, server.url("/raw/file.txt"));
  EXPECT_EQ(end.body, "raw");

  for (const auto& path : server.request_paths()) EXPECT_FALSE(path.starts_with("/p1/")) << path;
  // Three requests for three races shows that each address was asked exactly once.
  EXPECT_EQ(server.requests().size(), 3u);
}

// p1 holds its headers for 60 s. The race returning with p2 shows it does not wait for every
// candidate to settle.
TEST_F(Candidates, AStalledLoserDoesNotHoldTheWinnerBack) {
  const auto url = gh("c.zip");
  server.route("/fake-github/owner/repo/c.zip", status_route(404));
  Route never = ok_route("never");
  never.head_delay = 60s;
  server.route("/p1/" + url, never);
  server.route("/p2/" + url, ok_route("from p2"));
  auto end = run_race(url, {"", prefix("p1"), prefix("p2")});
  EXPECT_EQ(end.winner, behind("p2", url));
  EXPECT_EQ(end.body, "from p2");
}

// This overload takes the app and reads the prefixes from data/config.json beside the launcher on
// each call; the exe override roots that lookup in a temporary folder.
TEST_F(Candidates, TheInstallersFormReadsTheSettingsFileAfresh) {
  mbl::testing::TempDir app_dir;
  mbl::testing::write_file(app_dir / "launcher", "");
  platform::ScopedExePathOverride exe(app_dir / "launcher");
  mbl::testing::FakeApp app;
  const auto settings = app_dir / "data" / "config.json";
  // The list offers p2, so the enabled run races the direct URL, p1 as the configured prefix, and
  // p2 as the listed one.
  server.route("/list/github", ok_route(mbl::testing::accelerator_list_reply(200, {{prefix("p2"), 10}})));
  const auto url = gh("d.zip");
  server.route("/fake-github/owner/repo/d.zip", status_route(404));
  // The winner answers late, so that the listed prefix's request has
  // reached the server before the race drops it.
  auto late_winner = ok_route("via the configured prefix");
  late_winner.head_delay = std::chrono::milliseconds(500);
  server.route("/p1/" + url, late_winner);

  auto race_with_settings = [&](const std::string& file) {
    mbl::testing::write_file(settings, file);
    auto task = [](App& app, std::string url) -> asio::awaitable<RaceEnd> {
      auto client = http::Client::build();
      auto chosen = co_await select_download_url(app, *client, url);
      if (!chosen) co_return RaceEnd{"", "", chosen.error()};
      auto body = co_await chosen->response.read_all();
      co_return RaceEnd{chosen->url, body.value_or(""), ""};
    };
    return run_task(app.runtime(), task(app, url));
  };

  // With the accelerator on, p1 wins after 500 ms, and p2 (unrouted, so 404) was still asked once.
  auto on = race_with_settings(R"({"regionAutoConfigured":true,"githubProxy":{"enable":true,"url":")" + prefix("p1") +
                               R"("},"networkProxy":{"mode":"none","host":"127.0.0.1","port":7890}})");
  EXPECT_EQ(on.winner, behind("p1", url));
  EXPECT_EQ(on.body, "via the configured prefix");
  EXPECT_EQ(requests_for("/p2/" + url), 1u) << "the listed prefix raced too";

  // With the accelerator off and mode none, only the direct URL is tried and its 404 is reported;
  // the p1 count remains the one request from the earlier run.
  auto off = race_with_settings(R"({"regionAutoConfigured":true,"githubProxy":{"enable":false,"url":")" +
                                prefix("p1") + R"("},"networkProxy":{"mode":"none","host":"127.0.0.1","port":7890}})");
  EXPECT_EQ(off.error, "All download attempts failed: HTTP Error: 404 Not Found");
  EXPECT_EQ(requests_for("/p1/" + url), 1u) << "no prefix is tried with the accelerator off";
}
