/*
 * Times a single request through the proxy the user chose. proxied_client hands the options to
 * choose_proxy and then builds the client, passing either error on unchanged. test_network_proxy
 * accepts any response, whatever its status. test_github_connection first checks for Git on the
 * blocking pool, sends a JSON Accept header, and counts only a success status.
 */
#include "network/connection_tests.h"

#include <fmt/format.h>

#include "async/runtime.h"
#include "network/github_checks.h"
#include "network/proxy_choice.h"
#include "utils/endpoints.h"
#include "utils/http/client.h"
#include "utils/http/status.h"

namespace mbl {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, truncated toward zero, from a monotonic clock, so wall-clock changes cannot
// make the time negative.
std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::expected<http::Client, std::string> proxied_client(http::ClientOptions options,
                                                        const ProxyRequest& proxy) {
  // The proxy choice must succeed before the client is built; its error text is passed on without
  // a prefix.
  if (auto chosen = choose_proxy(options, proxy); !chosen) return std::unexpected(chosen.error());
  auto client = http::Client::build(std::move(options));
  if (!client) return std::unexpected("Build client failed: " + client.error());
  return client;
}

}  // namespace

asio::awaitable<std::expected<std::uint64_t, std::string>> test_network_proxy(
    std::string mode, std::string host, std::uint16_t port, std::chrono::milliseconds limit) {
  http::ClientOptions options;
  options.timeout = limit;
  auto client = proxied_client(std::move(options), ProxyRequest{mode, host, port});
  if (!client) co_return std::unexpected(client.error());
  // The clock starts after the client is built, so only the request itself is timed.
  const auto start = Clock::now();
  auto response = co_await client->get(endpoint(endpoints::kProxyTestPage));
  if (!response) co_return std::unexpected("Connection failed: " + response.error());
  co_return ms_since(start);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> test_github_connection(
    App& app, std::string mode, std::string host, std::uint16_t port,
    std::chrono::milliseconds limit) {
  // The Git check runs on the blocking pool; a task that ends abnormally yields nothing, which
  // value_or treats as no Git.
  auto has_git = [&app] { return git_program_available(app); };
  if (!(co_await spawn_blocking(app.runtime(), std::move(has_git))).value_or(false))
    co_return std::unexpected("Git not found");
  http::ClientOptions options;
  options.user_agent = "MossBell-launcher";
  options.timeout = limit;
  auto client = proxied_client(std::move(options),
                               ProxyRequest{mode, host, port, /*accept_proxy_mode=*/true});
  if (!client) co_return std::unexpected(client.error());
  http::Request request;
  request.url = endpoint(endpoints::kGithubHome);
  request.headers.emplace_back("Accept", "application/vnd.github.v3+json");
  const auto start = Clock::now();
  auto response = co_await client->send(std::move(request));
  if (!response) co_return std::unexpected("连接失败: " + response.error());
  // The time is taken before the status is checked, so it measures the response even when the
  // status then turns it into an error.
  const auto elapsed = ms_since(start);
  if (!http::is_success(response->status()))
    co_return std::unexpected(fmt::format("HTTP {}", response->status()));
  co_return elapsed;
}

}  // namespace mbl
