/*
 * Drives a headless browser over the DevTools protocol through one reachability check. It launches
 * the browser with a deadline, opens a blank tab attached in flat mode and navigates it to the
 * check page. It then waits for the load event, pauses, starts the page's check_form and polls two
 * window counters. Each step that fails logs a warning and ends the run with zero counts. Progress
 * events mark the "injecting" and "waiting" phases. The caller's thread stays blocked throughout,
 * sleeping between steps.
 */
#include "network/tcping_runner.h"

#include <cmath>
#include <limits>
#include <thread>

#include "network/devtools_browser.h"
#include "utils/endpoints.h"
#include "utils/log.h"

namespace mbl {
namespace {

using Clock = std::chrono::steady_clock;

// check_form is called only when the page defines it, so a page without it raises no exception.
constexpr std::string_view kStartCheck = "if(typeof check_form==='function')check_form();";
// Each counter reads as 0 while the page has not defined its global.
constexpr std::string_view kTotalCounter =
    "typeof window.check_node_num!=='undefined'?Number(window.check_node_num):0";
constexpr std::string_view kTimeoutCounter =
    "typeof window.time_out_num!=='undefined'?Number(window.time_out_num):0";

// returnByValue makes the answer carry the plain value, which read_counter needs, instead of an
// object reference.
std::expected<Json, std::string> evaluate(DevtoolsBrowser& browser, const std::string& session,
                                          std::string_view expression) {
  return browser.call("Runtime.evaluate",
                      Json{{"expression", expression}, {"returnByValue", true}}, session);
}

// A failed call and a script exception both read as 0, the same as a counter that has not started.
std::uint32_t read_counter_of(DevtoolsBrowser& browser, const std::string& session,
                              std::string_view expression) {
  const auto answer = evaluate(browser, session, expression);
  if (!answer || answer->contains("exceptionDetails")) return 0;
  const auto result = answer->value("result", Json::object());
  return read_counter(result.value("value", Json()));
}

// A tab attached in flat mode: its commands carry the answered session.
std::expected<std::string, std::string> open_tab(DevtoolsBrowser& browser) {
  // The target id from createTarget picks the tab to attach. flatten makes every later command of
  // the tab go through the browser connection with this session id. Page.enable is needed for the
  // Page.loadEventFired wait in run_itdog_check.
  auto target = browser.call("Target.createTarget", Json{{"url", "about:blank"}});
  if (!target) return std::unexpected(target.error());
  auto attached = browser.call(
      "Target.attachToTarget", Json{{"targetId", target->value("targetId", "")}, {"flatten", true}});
  if (!attached) return std::unexpected(attached.error());
  auto session = attached->value("sessionId", "");
  if (session.empty()) return std::unexpected("Target.attachToTarget: no session");
  if (auto enabled = browser.call("Page.enable", Json::object(), session); !enabled)
    return std::unexpected(enabled.error());
  return session;
}

std::expected<void, std::string> navigate(DevtoolsBrowser& browser, const std::string& session,
                                          const std::string& url) {
  auto navigated = browser.call("Page.navigate", Json{{"url", url}}, session);
  if (!navigated) return std::unexpected(navigated.error());
  // The browser answers a page that cannot be loaded with its error name.
  if (auto error = navigated->value("errorText", ""); !error.empty()) return std::unexpected(error);
  return {};
}

// Sleeps one poll interval before each read, so the first read comes after `poll`. The run is done
// once total is at least 1 and no greater than timeout, for example total=12 and timeout=12. Once
// `wait` has passed since the start, the last counts are kept if total is above 0; otherwise the
// run ends with {0, 0}. With the defaults, reads come at about 1 s, 2 s and so on, and the read at
// about 10 s ends the wait.
TcpingCounts poll_counters(DevtoolsBrowser& browser, const std::string& session,
                           std::string_view label, const TcpingTiming& timing) {
  const auto started = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(timing.poll);
    const TcpingCounts counts{read_counter_of(browser, session, kTotalCounter),
                              read_counter_of(browser, session, kTimeoutCounter)};
    LOG_INFO(log::kMossbell, "[itdog] {} 进度: {}/{}", label, counts.timeout, counts.total);
    if (counts.total >= 1 && counts.total <= counts.timeout) {
      LOG_INFO(log::kMossbell, "[itdog] {} 完成: total={}, timeout={}", label, counts.total,
               counts.timeout);
      return counts;
    }
    if (Clock::now() - started < timing.wait) continue;
    if (counts.total > 0) {
      LOG_WARN(log::kMossbell, "[itdog] {} 等待超时（10s），使用现有数据: total={}, timeout={}",
               label, counts.total, counts.timeout);
      return counts;
    }
    LOG_WARN(log::kMossbell, "[itdog] {} 等待超时（10s），未获取到任何节点数据", label);
    return {};
  }
}

}  // namespace

std::string_view family_label(IpFamily family) { return family == IpFamily::ipv4 ? "IPv4" : "IPv6"; }

std::string tcping_page_address(const std::string& target, IpFamily family) {
  return endpoint(endpoints::kTcpingPage) +
         (family == IpFamily::ipv4 ? "/tcping/" : "/tcping_ipv6/") + target;
}

// Examples: 7.9 gives 7, -3 gives 0, NaN gives 0, 5e9 gives 4294967295, and the string "7" gives
// 0.
std::uint32_t read_counter(const Json& value) {
  if (!value.is_number()) return 0;
  const double number = value.get<double>();
  if (std::isnan(number) || number <= 0) return 0;
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(number >= kMax ? kMax : number);
}

void emit_itdog_progress(App& app, std::string_view phase, IpFamily family) {
  app.emit(events::kItdogCheckProgress, Json{{"phase", phase}, {"proto", family_label(family)}});
}

TcpingCounts run_itdog_check(const std::filesystem::path& browser_path, const std::string& target,
                             IpFamily family, App& app, const TcpingTiming& timing) {
  const auto label = family_label(family);
  const auto url = tcping_page_address(target, family);
  LOG_INFO(log::kMossbell, "[itdog] {} Chrome Headless 加载: {}", label, url);
  emit_itdog_progress(app, "injecting", family);

  // The browser's deadline counts from now, so browser_limit covers the navigation, the settle
  // pause and the polling.
  auto browser = DevtoolsBrowser::launch(browser_path, Clock::now() + timing.browser_limit);
  if (!browser) {
    LOG_WARN(log::kMossbell, "[itdog] {} Chrome 启动失败: {}", label, browser.error());
    return {};
  }
  const auto session = open_tab(**browser);
  if (!session) {
    LOG_WARN(log::kMossbell, "[itdog] {} 新建 Tab 失败: {}", label, session.error());
    return {};
  }
  if (auto navigated = navigate(**browser, *session, url); !navigated) {
    LOG_WARN(log::kMossbell, "[itdog] {} 页面导航失败: {}", label, navigated.error());
    return {};
  }
  // Waits for the load event of this tab's session only.
  if (auto loaded = (*browser)->wait_event("Page.loadEventFired", *session); !loaded) {
    LOG_WARN(log::kMossbell, "[itdog] {} 等待页面加载失败: {}", label, loaded.error());
    return {};
  }
  // The settle pause comes before check_form is started.
  std::this_thread::sleep_for(timing.settle);
  LOG_INFO(log::kMossbell, "[itdog] {} 调用 check_form()...", label);
  // A page without the function never fills its counters; the wait below
  // then ends without data.
  evaluate(**browser, *session, kStartCheck);
  emit_itdog_progress(app, "waiting", family);
  return poll_counters(**browser, *session, label, timing);
}

}  // namespace mbl
