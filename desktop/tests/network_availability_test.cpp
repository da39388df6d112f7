// The reachability check: its targets, counters and verdict; a real
// headless chromium against a loopback TCP-ping page; and a fake browser
// for the ways a run fails.
#include "network/availability_check.h"
#include "network/tcping_runner.h"

#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/parsed_json.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace mbl;
using namespace mbl::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(AvailabilityTargets, HostsBecomeTargetsAndNonAddressesAreRefused) {
  const auto both = availability_targets("203.0.113.7", "[2001:db8::7]", 8000);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->ipv4, std::optional<std::string>("203.0.113.7:8000"));
  EXPECT_EQ(both->ipv6, std::optional<std::string>("[2001:db8::7]:8000"));
  EXPECT_EQ(availability_targets(std::nullopt, "2001:db8::7", 8000)->ipv6, both->ipv6)
      << "with or without brackets, the same target";
  // With neither host given, the result is not an error but targets equal to a default
  // AvailabilityTargets, even for port 1.
  EXPECT_EQ(availability_targets(std::nullopt, std::nullopt, 1), AvailabilityTargets{});

  // Each pair is one refused case: a path after the address, a host name, an address that already
  // carries a port, stray brackets with query text, and an IPv4 address given as the IPv6 host.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> refused = {
      {"203.0.113.7/../../admin", std::nullopt},
      {"example.com", std::nullopt},
      {"203.0.113.7:99", std::nullopt},
      {std::nullopt, "2001:db8::7]/x?["},
      {std::nullopt, "203.0.113.7"},
  };
  for (const auto& [v4, v6] : refused) {
    const auto targets = availability_targets(v4, v6, 8000);
    ASSERT_FALSE(targets) << v4.value_or("-") << " " << v6.value_or("-");
    // The expected prefix follows from which host the case sets: every IPv4 case leaves the IPv6
    // host empty, so a set v4 means the IPv4 message.
    EXPECT_TRUE(targets.error().starts_with(v4 ? "Invalid IPv4 address: " : "Invalid IPv6 address: "))
        << targets.error();
  }
}

// timeout_rate divides timeouts by total; preferred_family picks a family from which families are
// available and from their counters.
TEST(AvailabilityVerdict, RatesAndThePreferredFamily) {
  // 2 timeouts of 20 nodes give 0.1.
  EXPECT_EQ(timeout_rate({20, 2}), 0.1);
  // No nodes at all rates as 1.0, the worst rate, instead of a division by zero.
  EXPECT_EQ(timeout_rate({0, 0}), 1.0);
  struct Case {
    bool v4, v6;
    TcpingCounts c4, c6;
    std::optional<std::string> preferred;
  };
  // When only one family is available, it is preferred whatever its counters. When both are
  // available, no data on either side gives no preference, and a family with no nodes loses to one
  // with nodes even at rate 1.0, as {0,0} against {20,20} shows. Otherwise the lower rate wins,
  // and equal rates go to IPv4.
  const std::vector<Case> cases = {
      {false, false, {}, {}, std::nullopt},
      {false, true, {}, {}, "ipv6"},
      {true, false, {}, {}, "ipv4"},  // even without data
      {true, true, {}, {}, std::nullopt},
      {true, true, {0, 0}, {20, 20}, "ipv6"},
      {true, true, {20, 20}, {0, 0}, "ipv4"},
      {true, true, {20, 2}, {20, 2}, "ipv4"},  // a tie goes to IPv4
      {true, true, {20, 2}, {20, 3}, "ipv4"},
      {true, true, {20, 2}, {20, 1}, "ipv6"},
  };
  // The message prints both flags and both counters, so a failing case can be told apart from the
  // others.
  for (const auto& c : cases)
    EXPECT_EQ(preferred_family(c.v4, c.v6, c.c4, c.c6), c.preferred)
        << c.v4 << c.v6 << " " << c.c4.total << "/" << c.c4.timeout << " " << c.c6.total << "/"
        << c.c6.timeout;
}

// read_counter turns a JSON value into a count. Numbers are truncated toward zero and clamped to
// the uint32 range, so 7.9 gives 7, -0.5 gives 0 and 1e12 gives 4294967295. Strings, null and
// booleans give 0.
TEST(TcpingCounters, NumbersClampedAndTruncatedAnythingElseZero) {
  const std::vector<std::pair<Json, std::uint32_t>> cases = {
      {Json(12), 12},        {Json(7.9), 7},       {Json(-3), 0},         {Json(-0.5), 0},
      {Json("12"), 0},       {Json(nullptr), 0},   {Json(true), 0},       {Json(1e12), 4294967295u},
      {Json(4294967295.0), 4294967295u},
  };
  for (const auto& [value, count] : cases) EXPECT_EQ(read_counter(value), count) << value.dump();
}

// ---- runs ----

// A TCP-ping page whose counters behave by the target's port, in both of
// the page's paths.
//   1001: final at once (5 of 5)    1002: never final (12 nodes, 3 timed out)
const char* const kPage = R"(<!doctype html><html><body><script>
  const port = Number(decodeURIComponent(location.pathname).split(':').pop());
  window.check_form = function () {
    if (port === 1001) { window.check_node_num = 5; window.time_out_num = 5; }
    if (port === 1002) { window.check_node_num = 12; window.time_out_num = 3; }
  };
</script></body></html>)";

// Serves the page at both paths the check loads, "/tcping/<IPv4 target>" and "/tcping_ipv6/<IPv6
// target>", for ports 1001 and 1002 on the loopback addresses.
struct TcpingSite {
  LoopbackServer server;
  TcpingSite() {
    for (int port : {1001, 1002}) {
      server.route("/tcping/127.0.0.1:" + std::to_string(port), page());
      server.route("/tcping_ipv6/[::1]:" + std::to_string(port), page());
    }
  }
  // Each route carries the page with an explicit HTML content type, so the browser treats it as an
  // HTML page.
  static Route page() {
    auto r = ok_route(kPage);
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    return r;
  }
  // The check builds its page addresses from the "tcping_page" endpoint, as the no-browser answer
  // below shows, so overriding it sends every page load to this server.
  Json endpoints() const { return Json{{"tcping_page", server.url()}}; }
};

// Flattens the progress events into "phase proto" strings such as "waiting IPv4", so a test can
// compare the order of phases across both families.
std::vector<std::string> phases(const FakeApp& app) {
  std::vector<std::string> out;
  for (const auto& e : app.events_named("itdog-check-progress"))
    out.push_back(e.payload["phase"].get<std::string>() + " " + e.payload["proto"].get<std::string>());
  return out;
}

// Fails the test when no chromium is found but still returns the empty result, so the caller can
// stop with ASSERT_TRUE.
std::optional<fs::path> real_browser() {
  auto found = find_chrome_executable();
  if (!found) ADD_FAILURE() << "no chromium on this machine (./dev installs it)";
  return found;
}

// Both families are checked one after the other against port 1001, where the page's counters are
// final at once.
TEST(AvailabilityCheck, BothFamiliesInTurnWithARealBrowser) {
  TcpingSite site;
  EndpointOverride endpoints(site.endpoints());
  FakeApp app;
  LogCapture log;
  const auto answer = invoke_command(app, "check_network_availability",
                                     Json{{"ipv4Host", "127.0.0.1"}, {"ipv6Host", "[::1]"}, {"port", 1001}});
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->json : "no answer");
  // Both families report 5 of 5 timed out, so both rates are 1.0 and the tie goes to IPv4.
  EXPECT_EQ(answer->json,
            R"({"no_chrome":false,"preferred":"ipv4","ipv4_total":5,"ipv4_timeout":5,)"
            R"("ipv4_timeout_rate":1.0,"ipv6_total":5,"ipv6_timeout":5,"ipv6_timeout_rate":1.0})");
  // The start, injecting and waiting phases of IPv4 all come before those of IPv6. Both done
  // events come only at the end, after both runs.
  EXPECT_EQ(phases(app), (std::vector<std::string>{"start IPv4", "injecting IPv4", "waiting IPv4",
                                                  "start IPv6", "injecting IPv6", "waiting IPv6",
                                                  "done IPv4", "done IPv6"}));
  const auto events = app.events_named("itdog-check-progress");
  EXPECT_EQ(events.front().payload, parsed(R"({"phase":"start","proto":"IPv4","ip":"127.0.0.1:1001"})"));
  EXPECT_EQ(events[3].payload["ip"], "[::1]:1001");
  EXPECT_EQ(events.back().payload, parsed(R"({"phase":"done","proto":"IPv6","total":5,"timeout":5})"));
  const auto text = log.text();
  EXPECT_NE(text.find("[itdog] IPv4 完成: total=5, timeout=5"), std::string::npos) << text;
  EXPECT_NE(text.find("[itdog] check_network_availability 开始: ipv4=Some(\"127.0.0.1:1001\"), "
                      "ipv6=Some(\"[::1]:1001\"), port=1001"),
            std::string::npos);
  EXPECT_NE(text.find("IPv4 total=5 timeout=5 rate=100.0%, IPv6 total=5 timeout=5 rate=100.0%, "
                      "preferred=Some(\"ipv4\")"),
            std::string::npos);
  // Only page requests are compared, because the browser also asks the server for its icon. Each
  // family's page must be loaded exactly once.
  std::vector<std::string> pages;  // the browser also asks for its icon
  for (const auto& path : site.server.request_paths())
    if (path.starts_with("/tcping")) pages.push_back(path);
  EXPECT_EQ(pages, (std::vector<std::string>{"/tcping/127.0.0.1:1001", "/tcping_ipv6/[::1]:1001"}));
}

// Port 1002 never gets final, so the run waits out its whole limit and returns the counters it
// read last.
TEST(AvailabilityCheck, CountersThatNeverGetFinalEndTheWaitWithWhatThereIs) {
  TcpingSite site;
  EndpointOverride endpoints(site.endpoints());
  const auto browser = real_browser();
  ASSERT_TRUE(browser);
  FakeApp app;
  LogCapture log;
  // Short timings keep the test quick: a settle of 500 ms plus a wait of 2 s gives the 2500 ms
  // lower bound checked below.
  TcpingTiming timing;
  timing.settle = 500ms;
  timing.wait = 2s;
  const auto started = std::chrono::steady_clock::now();
  // run_itdog_check is called directly, so only its injecting and waiting phases appear; the start
  // and done events come from the command around it.
  EXPECT_EQ(run_itdog_check(*browser, "127.0.0.1:1002", IpFamily::ipv4, app, timing), (TcpingCounts{12, 3}));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2500ms) << "the whole wait, not the first poll";
  EXPECT_NE(log.text().find("[itdog] IPv4 等待超时（10s），使用现有数据: total=12, timeout=3"),
            std::string::npos);
  EXPECT_EQ(phases(app), (std::vector<std::string>{"injecting IPv4", "waiting IPv4"}));
}

// No fixed paths and a program name found nowhere make the browser search fail. The command then
// answers with the page addresses instead of running a check. A null IPv6 host gives a null IPv6
// address, and no progress event is sent.
TEST(AvailabilityCheck, WithoutABrowserOnlyThePageAddresses) {
  ScopedBrowserSearch nowhere({{}, {"no-such-browser-anywhere"}});
  EndpointOverride endpoints(Json{{"tcping_page", "https://tcping.example"}});
  FakeApp app;
  const auto answer = invoke_command(app, "check_network_availability",
                                     Json{{"ipv4Host", "203.0.113.7"}, {"ipv6Host", nullptr}, {"port", 8000}});
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->json, R"({"no_chrome":true,"itdog_url_v4":"https://tcping.example/tcping/203.0.113.7:8000",)"
                          R"("itdog_url_v6":null})");
  EXPECT_TRUE(app.events().empty());
}

// Host validation comes before the browser search. The bad host is refused with the address error,
// and not one progress event is sent.
TEST(AvailabilityCheck, AHostThatIsNoAddressIsRefusedBeforeAnyBrowserStarts) {
  FakeApp app;
  const auto answer = invoke_command(app, "check_network_availability",
                                     Json{{"ipv4Host", "1.2.3.4/../x"}, {"port", 8000}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (Answer{false, R"("Invalid IPv4 address: 1.2.3.4/../x")"}));
  EXPECT_TRUE(app.events().empty());
}

// ---- a fake browser for the failures ----

class FakeBrowserRun : public ::testing::Test {
 protected:
  TempDir dir;
  FakeApp app;
  // Short settle, poll and wait times keep the failure runs fast; only the browser start limit is
  // long.
  TcpingTiming timing = [] {
    TcpingTiming t;
    t.settle = 10ms;
    t.poll = 50ms;
    t.wait = 300ms;
    // Room for node to start the fake on a loaded machine; the test of a
    // browser that never answers shortens it.
    t.browser_limit = 20s;
    return t;
  }();

  // The fake in `mode`, which leaves a helper process of its group behind
  // when it starts, as a real browser does.
  fs::path browser(const std::string& mode) {
    // Writes a shell script that first starts a sleeping helper in the background and records its
    // pid. It then replaces itself with the node fake in the given mode, passing the file where
    // the fake records its arguments and every argument the script got. Because the helper shares
    // the browser's process group, the tests can check that the whole group was ended.
    const auto js = std::string(MOSSBELL_FIXTURES_DIR) + "/fake_devtools_browser.js";
    return write_script(dir / "browser",
                        "sleep 300 & echo $! > '" + (dir / "helper.pid").string() + "'\n" +
                            "exec node '" + js + "' " + mode + " '" + (dir / "args.json").string() +
                            "' \"$@\"\n");
  }
  TcpingCounts run(const std::string& mode) {
    return run_itdog_check(browser(mode), "203.0.113.7:8000", IpFamily::ipv4, app, timing);
  }
  // The arguments the fake browser was started with, read from the JSON file it wrote.
  Json browser_args() const { return parsed(read_file(dir / "args.json")); }
  // The pid of the background helper, read from the file the script wrote before starting the
  // fake.
  long helper_pid() const { return std::stol(read_file(dir / "helper.pid")); }
};

// In the "unreachable" mode, navigation fails. The run stops with empty counters after the
// injecting phase and never reaches waiting.
TEST_F(FakeBrowserRun, APageThatCannotBeLoadedEndsTheRunBeforeTheWait) {
  LogCapture log;
  EXPECT_EQ(run("unreachable"), TcpingCounts{});
  EXPECT_NE(log.text().find("[itdog] IPv4 页面导航失败: net::ERR_CONNECTION_REFUSED"), std::string::npos);
  EXPECT_EQ(phases(app), std::vector<std::string>{"injecting IPv4"});
}

// In the "no-form" mode, the page loads but never sets the counters, so the wait runs out with no
// node data.
TEST_F(FakeBrowserRun, APageWithoutTheCheckGivesNoDataAndTheBrowserIsCleanedUp) {
  LogCapture log;
  EXPECT_EQ(run("no-form"), TcpingCounts{});
  EXPECT_NE(log.text().find("[itdog] IPv4 等待超时（10s），未获取到任何节点数据"), std::string::npos);
  EXPECT_EQ(phases(app), (std::vector<std::string>{"injecting IPv4", "waiting IPv4"}));

  const auto args = browser_args();
  std::string profile;
  // The profile path is the text after "--user-data-dir=", which is 16 characters long.
  for (const auto& a : args)
    if (a.get<std::string>().starts_with("--user-data-dir=")) profile = a.get<std::string>().substr(16);
  ASSERT_FALSE(profile.empty()) << args.dump();
  EXPECT_FALSE(fs::exists(profile)) << "the temporary profile is removed";
  for (const char* arg : {"--headless", "--remote-debugging-pipe", "--disable-background-networking",
                          "--disable-component-update"})
    EXPECT_NE(std::find(args.begin(), args.end(), arg), args.end()) << arg;
  const bool sandbox_off = std::find(args.begin(), args.end(), "--no-sandbox") != args.end();
  // --no-sandbox is expected exactly when the test runs as root.
  EXPECT_EQ(sandbox_off, ::geteuid() == 0) << "the sandbox is off only for root";
  // The helper outlives the script's exec, so its end shows that the whole process group was
  // ended, not only the browser.
  EXPECT_FALSE(process_running(helper_pid())) << "the browser's whole group was ended";
}

// The "exit" mode ends the browser at once, and the "silent" mode never answers. Each must fail
// within the 3 s start limit plus a 4 s margin and leave no helper running.
TEST_F(FakeBrowserRun, ABrowserThatEndsAtOnceOrNeverAnswersFailsToStart) {
  timing.browser_limit = 3s;
  for (const char* mode : {"exit", "silent"}) {
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(mode), TcpingCounts{}) << mode;
    EXPECT_LT(std::chrono::steady_clock::now() - started, timing.browser_limit + 4s) << mode;
    EXPECT_NE(log.text().find("[itdog] IPv4 Chrome 启动失败: "), std::string::npos) << mode;
    EXPECT_FALSE(process_running(helper_pid())) << mode << ": the group was ended";
  }
  // Each mode gives one injecting phase and nothing after it, because a start failure ends the
  // run.
  EXPECT_EQ(phases(app), (std::vector<std::string>{"injecting IPv4", "injecting IPv4"}));
}

// Fixed paths are tried in order, skipping a missing file and a non-executable one, before any
// name on the search path. In the second scope, the search falls back to "sh" when the first name
// is found nowhere.
TEST(BrowserSearch, FixedPathsFirstThenTheSearchPath) {
  TempDir dir;
  const auto fixed = write_script(dir / "fixed-browser", "exit 0\n");
  write_file(dir / "not-executable", "");
  {
    ScopedBrowserSearch search({{dir / "missing", dir / "not-executable", fixed}, {"sh"}});
    EXPECT_EQ(find_chrome_executable(), fixed);
  }
  {
    ScopedBrowserSearch search({{dir / "missing"}, {"no-such-browser-anywhere", "sh"}});
    EXPECT_EQ(find_chrome_executable(), platform::find_in_path("sh"));
  }
  // Outside any scope, the default search must find this machine's browser.
  EXPECT_TRUE(find_chrome_executable().has_value()) << "this machine has chromium (./dev installs it)";
}

}  // namespace
