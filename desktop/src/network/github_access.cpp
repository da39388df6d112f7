/*
 * Runs the GitHub access test in one of two modes and returns its results as a JSON array.
 * test_github_multi picks the mode. "accelerate" goes to run_github_access_tests, which joins each
 * target to the accelerator base, tests raw, homepage and API over HTTP, tests the repository with
 * git ls-remote on a blocking thread, and samples the download with a separate client. Any other
 * mode goes to run_direct_tests, which chooses a proxy route, runs the checks one after another on
 * one client and then samples the download speed. Only setup failures end the whole test; a
 * failing check becomes one failed record among the results.
 */
#include "network/github_access.h"

#include <fmt/format.h>

#include "async/runtime.h"
#include "extensions/git_runs.h"
#include "git/resolve_git.h"
#include "network/download_sampler.h"
#include "network/proxy_choice.h"
#include "userdata/unicode_case.h"
#include "utils/http/body_text.h"
#include "utils/log.h"
#include "utils/http/status.h"

namespace mbl {
namespace {

using Clock = std::chrono::steady_clock;

// The user agent of every direct-mode request, the speed sample included; the accelerated mode
// sets its own agent strings instead.
constexpr std::string_view kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
// GitHub's v3 JSON media type, sent as Accept by the direct raw and repo checks.
constexpr std::string_view kGithubJson = "application/vnd.github.v3+json";

// Measured on the steady clock, so a change of the wall clock cannot make a latency jump or turn
// negative. duration_cast truncates to whole milliseconds, so 1.9 ms reads as 1.
std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Builds a request for url with one Accept header only when accept holds a value; every other
// field keeps http::Request's defaults.
http::Request get_with_accept(std::string url, std::optional<std::string_view> accept) {
  http::Request request;
  request.url = std::move(url);
  if (accept) request.headers.emplace_back("Accept", std::string(*accept));
  return request;
}

// The timer is bound to the coroutine's own executor, so the delay suspends this coroutine without
// holding the thread.
asio::awaitable<void> sleep_for(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
}

// ---- direct mode ----

std::optional<std::string_view> direct_accept(GithubCheck check) {
  // Plain JSON for the API, no Accept header for the homepage, and the GitHub v3 type for every
  // other check.
  if (check == GithubCheck::api) return "application/json";
  if (check == GithubCheck::homepage) return std::nullopt;
  return kGithubJson;
}

// A 503 and a request without an answer are tried again while attempts
// remain; the latency counts from before the first attempt.
asio::awaitable<GithubTestResult> direct_check(const http::Client& client, GithubCheck check,
                                               int attempts, const GithubTestLimits& limits) {
  const auto name = check_name(check);
  const auto url = check_target(check);
  // Taken once, before the loop, so the reported latency includes failed attempts and retry
  // sleeps. With two attempts and a 500 ms step, a first 503 adds at least 500 ms.
  const auto start = Clock::now();
  for (int made = 1;; ++made) {
    auto response = co_await client.send(get_with_accept(url, direct_accept(check)));
    const bool retry_503 = response && response->status() == 503;
    // made counts the attempts so far, so with attempts = 2 only the first can be retried, and
    // with attempts = 1 nothing is. No status other than 503 is retried.
    if (made < attempts && (!response || retry_503)) {
      // Linear back-off: retry_step times the attempts made, so 500 ms after the first attempt and
      // 1000 ms after the second when more are allowed.
      const auto delay = limits.retry_step * made;
      if (retry_503)
        LOG_WARN(log::kConfig, "直连测试 [{}] 收到 503，{}ms 后重试...", name, delay.count());
      else
        LOG_WARN(log::kConfig, "直连测试 [{}] 请求失败，{}ms 后重试...", name, delay.count());
      co_await sleep_for(delay);
      continue;
    }
    // Reached only once the attempts are used up. The request error goes only to the log, and the
    // result's error stays empty.
    if (!response) {
      LOG_ERROR(log::kConfig, "直连测试 [{}] 失败: {}", name, response.error());
      co_return failed_result(check, url);
    }
    const long status = response->status();
    // A 301 or 302 counts as reached, just as a 2xx does; every other status fails, a final 503
    // included.
    if (http::is_success(status) || status == 301 || status == 302)
      co_return passed_result(check, url, ms_since(start));
    LOG_ERROR(log::kConfig, "直连测试 [{}] HTTP 错误: {}", name, status);
    co_return failed_result(check, url);
  }
}

asio::awaitable<std::expected<std::vector<GithubTestResult>, std::string>> run_direct_tests(
    App& app, const ProxyRequest& proxy, bool include_api, const GithubTestLimits& limits) {
  http::ClientOptions options;
  options.user_agent = kBrowserAgent;
  options.timeout = limits.request;
  // An invalid custom, proxy or system route ends the whole test before any check runs. On
  // success, options carries either the proxy or the direct flag.
  if (auto chosen = choose_proxy(options, proxy); !chosen) co_return std::unexpected(chosen.error());
  auto client = http::Client::build(std::move(options));
  if (!client) co_return std::unexpected("Build client failed: " + client.error());

  // Only the system mode gets a second attempt; every other mode tries once.
  const int attempts = proxy.mode == "system" ? 2 : 1;
  std::vector<GithubCheck> checks = {GithubCheck::raw, GithubCheck::repo, GithubCheck::homepage};
  if (include_api) checks.push_back(GithubCheck::api);
  std::vector<GithubTestResult> results;
  // The checks run one after another on the same client in the order raw, repo, homepage, then api
  // when asked, so the results keep that order.
  for (auto check : checks) results.push_back(co_await direct_check(*client, check, attempts, limits));

  const auto url = check_target(GithubCheck::speed);
  auto sample = co_await measure_download_speed(app, *client, url);
  // The speed sample shares the client and its request timeout. It passes only when a sample came
  // back with a positive speed, and its latency is then the download time.
  if (sample && sample->speed_mbps > 0)
    results.push_back(passed_result(GithubCheck::speed, url, sample->download_time_ms,
                                    two_decimals(sample->speed_mbps) + " MB/s"));
  else
    results.push_back(failed_result(GithubCheck::speed, url));
  co_return results;
}

// ---- accelerated mode ----

asio::awaitable<GithubTestResult> accelerated_http_check(const http::Client& client,
                                                         GithubCheck check, std::string url,
                                                         Clock::time_point start) {
  const auto name = check_name(check);
  // Only the API check sends an Accept header here; raw and homepage leave the type to the server.
  const auto accept = check == GithubCheck::api ? std::optional<std::string_view>("application/json")
                                                : std::nullopt;
  auto response = co_await client.send(get_with_accept(url, accept));
  if (!response) {
    LOG_ERROR(log::kConfig, "Github 加速测试 [{}] 失败: {}", name, response.error());
    co_return failed_result(check, std::move(url));
  }
  // Latency is taken once the response is back and before the body is read, so a slow body does
  // not count toward it.
  const auto latency = ms_since(start);
  // At most 1 MiB (1 << 20 = 1,048,576 bytes) of the body is read; the body only feeds the text
  // search in classify_accelerated_status.
  auto body = co_await response->read_all(1u << 20);
  // A body that cannot be read becomes empty text, so the status alone decides: a 500 then fails,
  // while a 404 still passes with a remark.
  const auto text = body ? http::decode_body_text(*body, response->header("Content-Type")) : "";
  auto [ok, warning] = classify_accelerated_status(response->status(), text);
  if (!ok) {
    LOG_ERROR(log::kConfig, "Github 加速测试 [{}] HTTP 错误: {}", name, response->status());
    co_return failed_result(check, std::move(url));
  }
  co_return passed_result(check, std::move(url), latency, std::move(warning));
}

// git ls-remote, allowed to speak http and https only; "--" keeps the
// address from ever being read as an option.
platform::Command ls_remote_command(const std::string& git, const std::string& url) {
  return git_command(git, {"-c", "credential.helper=", "-c", "protocol.allow=never", "-c",
                           "protocol.http.allow=always", "-c", "protocol.https.allow=always",
                           "ls-remote", "--", url});
}

// Latency covers both finding Git and the whole ls-remote run.
asio::awaitable<GithubTestResult> accelerated_repo_check(App& app, std::string url,
                                                         const GithubTestLimits& limits) {
  const auto start = Clock::now();
  // Both the Git lookup and the run go through spawn_blocking, so neither stalls the coroutine's
  // executor.
  auto find_git = [&app] { return resolve_git_executable(app); };
  const auto git = co_await spawn_blocking(app.runtime(), std::move(find_git));
  // If the lookup itself failed, the bare name "git" is run from the search path.
  auto command = ls_remote_command(git.value_or("git"), url);
  auto run = [command = std::move(command), limit = limits.git] {
    return platform::run_and_capture(command, limit);
  };
  // The result of spawn_blocking wraps the run's own expected; the next lines flatten the two into
  // one outcome.
  auto ran = co_await spawn_blocking(app.runtime(), std::move(run));
  using Outcome = std::expected<platform::Output, std::string>;
  // A run that ended abnormally reads like one that could not start.
  auto output = ran ? std::move(*ran) : Outcome(std::unexpected(ran.error()));
  // The record starts as failed and only the last branch turns it into a pass, so the no-tab case
  // fails with its error left empty.
  auto result = failed_result(GithubCheck::repo, std::move(url));
  if (!output) {
    LOG_ERROR(log::kConfig, "Github 加速测试 [仓库访问] 异常: {}", output.error());
    result.error = output.error();
  } else if (!output->success()) {
    LOG_ERROR(log::kConfig, "Github 加速测试 [仓库访问] 失败: {}", output->stderr_text);
    result.error = "git exited with error: " + output->stderr_text;
  } else if (output->stdout_text.find('\t') == std::string::npos) {
    LOG_ERROR(log::kConfig, "Github 加速测试 [仓库访问] 返回格式异常");
  } else {
    result.success = true;
    result.latency = ms_since(start);
  }
  co_return result;
}

asio::awaitable<GithubTestResult> accelerated_speed_check(App& app, std::string url,
                                                          const GithubTestLimits& limits) {
  http::ClientOptions options;
  options.user_agent = "mossBell-launcher";
  options.max_redirects = 15;
  options.timeout = limits.download;
  // This client is separate from the shared one: it uses the longer download timeout and follows
  // up to 15 redirects.
  auto client = http::Client::build(std::move(options));
  if (!client) {
    LOG_ERROR(log::kConfig, "Github 加速测试 [下载速度] 创建客户端失败: {}", client.error());
    co_return failed_result(GithubCheck::speed, std::move(url));
  }
  auto sample = co_await measure_download_speed(app, *client, url);
  if (!sample) co_return failed_result(GithubCheck::speed, std::move(url));
  auto result = passed_result(GithubCheck::speed, std::move(url), sample->download_time_ms,
                              accelerated_speed_remark(sample->speed_mbps));
  // The record keeps the time and the remark either way but passes only from 1 MB/s, so a 0.5 MB/s
  // download fails with the remark 速度太慢.
  result.success = sample->speed_mbps >= 1;
  co_return result;
}

}  // namespace

// Any success status passes. A 403 or 404 passes with a remark naming the code. Otherwise the
// lower-cased body is searched for the two "invalid input" texts, and a hit passes with a remark
// that has no code. Example: a 502 whose body holds "Invalid Input" passes, and a 502 with an
// empty body fails.
std::pair<bool, std::optional<std::string>> classify_accelerated_status(long status,
                                                                        std::string_view body) {
  if (http::is_success(status)) return {true, std::nullopt};
  if (status == 403 || status == 404)
    return {true, fmt::format("加速地址可用，但该资源无法加速 ({})", status)};
  const auto lower = unicode_lower(body);
  if (lower.find("invalid input") != std::string::npos || lower.find("无效输入") != std::string::npos)
    return {true, "加速地址可用，但该资源无法加速"};
  return {false, std::nullopt};
}

std::string accelerated_speed_remark(double speed) {
  // Each bound belongs to the higher class: 0.99 gives 速度太慢, 1 and 3.9 give 速度正常, 4 gives 速度很快 and
  // 10 gives 速度极快.
  const char* verdict = speed < 1 ? "速度太慢" : speed < 4 ? "速度正常" : speed < 10 ? "速度很快" : "速度极快";
  return fmt::format("{} ({} MB/s)", verdict, two_decimals(speed));
}

asio::awaitable<std::expected<std::vector<GithubTestResult>, std::string>> run_github_access_tests(
    App& app, std::string prefix, GithubTestLimits limits) {
  // Git is checked first, so without it no request is made at all; a blocking call that fails
  // counts as no Git.
  auto has_git = [&app] { return git_program_available(app); };
  if (!(co_await spawn_blocking(app.runtime(), std::move(has_git))).value_or(false))
    co_return std::unexpected("Git not found");
  // A prefix refused here fails the whole test before any client is built.
  const auto base = accelerator_base(prefix);
  if (!base) co_return std::unexpected(base.error());

  std::vector<GithubTestResult> results;
  // Taken before the client is built, so the raw check's latency includes building it; homepage
  // and api each get a fresh start just before their own request.
  auto start = Clock::now();
  http::ClientOptions options;
  options.user_agent = "MossBell-launcher";
  options.timeout = limits.request;
  auto client = http::Client::build(std::move(options));
  // One client serves raw, homepage and api in turn, while repo and speed bring their own means.
  if (!client) co_return std::unexpected("Build client failed: " + client.error());
  results.push_back(co_await accelerated_http_check(
      *client, GithubCheck::raw, accelerated_address(*base, GithubCheck::raw), start));
  start = Clock::now();
  results.push_back(co_await accelerated_http_check(
      *client, GithubCheck::homepage, accelerated_address(*base, GithubCheck::homepage), start));
  results.push_back(
      co_await accelerated_repo_check(app, accelerated_address(*base, GithubCheck::repo), limits));
  start = Clock::now();
  results.push_back(co_await accelerated_http_check(
      *client, GithubCheck::api, accelerated_address(*base, GithubCheck::api), start));
  results.push_back(
      co_await accelerated_speed_check(app, accelerated_address(*base, GithubCheck::speed), limits));
  co_return results;
}

asio::awaitable<std::expected<Json, std::string>> test_github_multi(App& app, std::string mode,
                                                                    std::string host,
                                                                    std::uint16_t port,
                                                                    bool include_api,
                                                                    GithubTestLimits limits) {
  std::expected<std::vector<GithubTestResult>, std::string> results;
  // In this mode host is the accelerator prefix, port and include_api go unused, and the API check
  // always runs.
  if (mode == "accelerate") {
    results = co_await run_github_access_tests(app, host, limits);
  } else {
    // accept_proxy_mode is true, so the "proxy" mode is honoured and host is taken as the proxy
    // address; a mode choose_proxy does not know runs direct.
    const ProxyRequest proxy{mode, host, port, /*accept_proxy_mode=*/true};
    results = co_await run_direct_tests(app, proxy, include_api, limits);
  }
  // Only a setup failure arrives here; each failed check is already in the array with success
  // false.
  if (!results) co_return std::unexpected(std::move(results.error()));
  Json out = Json::array();
  for (const auto& result : *results) out.push_back(to_json(result));
  co_return out;
}

}  // namespace mbl
