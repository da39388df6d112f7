/*
 * Runs a TCP-ping check of the given public addresses, one family after the other, and answers a
 * JSON summary. availability_targets validates the hosts and builds the "host:port" targets first,
 * and any invalid host ends the command before a browser is looked for. Without a browser, only
 * the page addresses come back. Otherwise run_family drives each family's run on the blocking pool
 * and emits its start event, then preferred_family compares the two results. The done events are
 * emitted only after both runs have finished.
 */
#include "network/availability_check.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <fmt/format.h>

#include "async/runtime.h"
#include "platform/process.h"
#include "utils/log.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;

// inet_pton answers 1 only for a valid address of the family (0 for bad text, -1 for an unknown
// family); the 16-byte buffer holds an IPv6 address, the larger of the two.
bool parses_as(int family, const std::string& text) {
  unsigned char buffer[16];
  return ::inet_pton(family, text.c_str(), buffer) == 1;
}

// Removes any number of leading '[' and trailing ']', so "[[::1]]" and "::1" both give "::1".
std::string strip_brackets(std::string host) {
  while (host.starts_with('[')) host.erase(0, 1);
  while (host.ends_with(']')) host.pop_back();
  return host;
}

// An optional text as the log lines show it: None, or Some("text").
std::string optional_text(const std::optional<std::string>& value) {
  return value ? fmt::format("Some(\"{}\")", *value) : "None";
}

// A missing value becomes JSON null rather than an empty string, so the caller can tell the two
// apart.
Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The error_code overload keeps a missing or unreadable path from throwing; is_regular_file
// follows links, so a link to an executable file also passes.
bool is_executable(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// A family without a target gets null in place of its page address.
Json no_browser_answer(const AvailabilityTargets& targets) {
  auto page = [](const std::optional<std::string>& target, IpFamily family) {
    return target ? Json(tcping_page_address(*target, family)) : Json(nullptr);
  };
  return Json{{"no_chrome", true},
              {"itdog_url_v4", page(targets.ipv4, IpFamily::ipv4)},
              {"itdog_url_v6", page(targets.ipv6, IpFamily::ipv6)}};
}

// One family's run on the blocking pool; {0, 0} when it has no target or
// the run ended abnormally.
asio::awaitable<TcpingCounts> run_family(App& app, const fs::path& browser,
                                         const std::optional<std::string>& target, IpFamily family,
                                         const TcpingTiming& timing) {
  // A family without a target is skipped without any event, and its zero counts later read as a
  // timeout rate of 1.
  const auto label = family_label(family);
  if (!target) {
    LOG_INFO(log::kMossbell, "[itdog] 跳过 {} 检测（无 {} 地址）", label, label);
    co_return TcpingCounts{};
  }
  app.emit(events::kItdogCheckProgress,
           Json{{"phase", "start"}, {"proto", label}, {"ip", *target}});
  LOG_INFO(log::kMossbell, "[itdog] 开始 {} 检测: {}", label, *target);
  // The browser path and the target are copied into the task, so it does not depend on this
  // frame's references while it runs on the pool thread.
  auto run = [&app, browser, aim = *target, family, timing] {
    return run_itdog_check(browser, aim, family, app, timing);
  };
  auto counts = co_await spawn_blocking(app.runtime(), std::move(run));
  co_return counts.value_or(TcpingCounts{});
}

// Sends the family's final counts on the same progress event that carried its "start" phase.
void emit_done(App& app, IpFamily family, const TcpingCounts& counts) {
  app.emit(events::kItdogCheckProgress, Json{{"phase", "done"},
                                             {"proto", family_label(family)},
                                             {"total", counts.total},
                                             {"timeout", counts.timeout}});
}

}  // namespace

std::expected<AvailabilityTargets, std::string> availability_targets(
    const std::optional<std::string>& ipv4_host, const std::optional<std::string>& ipv6_host,
    std::uint16_t port) {
  AvailabilityTargets targets;
  if (ipv4_host) {
    if (!parses_as(AF_INET, *ipv4_host))
      return std::unexpected(fmt::format("Invalid IPv4 address: {}", *ipv4_host));
    targets.ipv4 = fmt::format("{}:{}", *ipv4_host, port);
  }
  if (ipv6_host) {
    const auto bare = strip_brackets(*ipv6_host);
    if (!parses_as(AF_INET6, bare))
      return std::unexpected(fmt::format("Invalid IPv6 address: {}", *ipv6_host));
    targets.ipv6 = fmt::format("[{}]:{}", bare, port);
  }
  return targets;
}

// With no nodes at all the rate is 1.0, the same as everything timing out; for example, 3 timeouts
// out of 20 give 0.15.
double timeout_rate(const TcpingCounts& counts) {
  return counts.total == 0 ? 1.0 : static_cast<double>(counts.timeout) / counts.total;
}

// A single given family is preferred even when its run found no node. With both given, a family
// with nodes wins over one without. Otherwise the lower rate wins and a tie goes to IPv4: 5/20
// (0.25) against 2/20 (0.1) gives "ipv6".
std::optional<std::string> preferred_family(bool ipv4_given, bool ipv6_given,
                                            const TcpingCounts& ipv4, const TcpingCounts& ipv6) {
  if (!ipv4_given) return ipv6_given ? std::optional<std::string>("ipv6") : std::nullopt;
  if (!ipv6_given) return "ipv4";
  if (ipv4.total == 0 && ipv6.total == 0) return std::nullopt;
  if (ipv4.total == 0) return "ipv6";
  if (ipv6.total == 0) return "ipv4";
  return timeout_rate(ipv6) < timeout_rate(ipv4) ? "ipv6" : "ipv4";
}

BrowserSearch default_browser_search() {
  return {{"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome",
           "/usr/bin/google-chrome-stable", "/opt/google/chrome/chrome"},
          {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable", "chrome"}};
}

platform::OverrideSlot<BrowserSearch>& browser_search_slot() {
  static platform::OverrideSlot<BrowserSearch> slot;
  return slot;
}

// An override in the slot replaces the whole default search, paths and names alike; fixed paths
// are tried before any name on the search path.
std::optional<fs::path> find_chrome_executable() {
  const auto search = browser_search_slot().get().value_or(default_browser_search());
  for (const auto& path : search.paths)
    if (is_executable(path)) return path;
  for (const auto& name : search.names)
    if (auto found = platform::find_in_path(name)) return found;
  return std::nullopt;
}

asio::awaitable<std::expected<Json, std::string>> check_network_availability(
    App& app, std::optional<std::string> ipv4_host, std::optional<std::string> ipv6_host,
    std::uint16_t port, TcpingTiming timing) {
  // Invalid input fails before anything is logged or any browser is looked for.
  const auto targets = availability_targets(ipv4_host, ipv6_host, port);
  if (!targets) co_return std::unexpected(targets.error());
  LOG_INFO(log::kMossbell, "[itdog] check_network_availability 开始: ipv4={}, ipv6={}, port={}",
           optional_text(targets->ipv4), optional_text(targets->ipv6), port);
  const auto browser = find_chrome_executable();
  if (!browser) {
    LOG_INFO(log::kMossbell, "[itdog] 未检测到 Chrome，返回 no_chrome 模式");
    co_return no_browser_answer(*targets);
  }
  LOG_INFO(log::kMossbell, "[itdog] 找到 Chrome: {}", browser->string());
  // One family after the other: never two browsers at once.
  const auto v4 = co_await run_family(app, *browser, targets->ipv4, IpFamily::ipv4, timing);
  const auto v6 = co_await run_family(app, *browser, targets->ipv6, IpFamily::ipv6, timing);
  // The flags come from the raw hosts; once the targets were accepted, each given host has a
  // target.
  const auto preferred = preferred_family(ipv4_host.has_value(), ipv6_host.has_value(), v4, v6);
  LOG_INFO(log::kMossbell,
           "[itdog] 检测汇总: IPv4 total={} timeout={} rate={:.1f}%, IPv6 total={} timeout={} "
           "rate={:.1f}%, preferred={}",
           v4.total, v4.timeout, timeout_rate(v4) * 100, v6.total, v6.timeout,
           timeout_rate(v6) * 100, optional_text(preferred));
  // Only families that had a target report "done", matching the "start" events emitted in
  // run_family.
  if (targets->ipv4) emit_done(app, IpFamily::ipv4, v4);
  if (targets->ipv6) emit_done(app, IpFamily::ipv6, v6);
  co_return Json{{"no_chrome", false},
                 {"preferred", optional_json(preferred)},
                 {"ipv4_total", v4.total},
                 {"ipv4_timeout", v4.timeout},
                 {"ipv4_timeout_rate", timeout_rate(v4)},
                 {"ipv6_total", v6.total},
                 {"ipv6_timeout", v6.timeout},
                 {"ipv6_timeout_rate", timeout_rate(v6)}};
}

}  // namespace mbl
