/*
 * Builds the list of GitHub-accelerator prefixes: fetch_github_proxies makes one HTTP client with
 * the given limit, asks the list service through listed_items, and falls back to measuring the
 * built-in prefixes when that gives nothing. A service list without the built-in default prefix
 * gets it measured and placed first.
 */
#include "config/accelerator_list.h"

#include <algorithm>

#include "utils/download_candidates.h"
#include "utils/endpoints.h"

namespace mbl {
namespace {

using Clock = std::chrono::steady_clock;

// "https://host/" gives "host".
std::string prefix_host(std::string prefix) {
  while (prefix.starts_with("https://")) prefix.erase(0, 8);
  while (prefix.ends_with('/')) prefix.pop_back();
  return prefix;
}

ProxyItem built_in_item(const std::string& prefix, std::uint32_t latency, std::string location,
                        std::string tag) {
  return ProxyItem{prefix, prefix_host(prefix), "", std::move(location), latency, 0.0, std::move(tag)};
}

// The service's list when it answers one with code 200.
asio::awaitable<std::optional<std::vector<ProxyItem>>> listed_items(const http::Client& client) {
  auto response = co_await client.get(endpoint(endpoints::kAcceleratorList) + "/github");
  // No response, an unreadable body, an unparsable reply or a code other than 200 each give
  // nullopt, which sends the caller to the fallback table.
  if (!response) co_return std::nullopt;
  // The status is not looked at: the body's own code decides.
  auto body = co_await response->read_all(1u << 20);
  if (!body) co_return std::nullopt;
  auto reply = read_proxy_response(*body);
  if (!reply || reply->code != 200) co_return std::nullopt;
  co_return std::move(reply->data);
}

}  // namespace

std::vector<std::string> fallback_accelerator_prefixes() {
  return {endpoint(endpoints::kAcceleratorDefault), endpoint(endpoints::kAcceleratorSecond),
          endpoint(endpoints::kAcceleratorFallback3), endpoint(endpoints::kAcceleratorFallback4),
          endpoint(endpoints::kAcceleratorFallback5)};
}

asio::awaitable<std::uint32_t> measure_prefix_latency(const http::Client& client,
                                                      const std::string& prefix) {
  const auto start = Clock::now();
  // Only the head is awaited; dropping the response ends the request
  // before any body is read.
  auto response = co_await client.get(prefix + endpoint(endpoints::kGithubWeb));
  if (!response) co_return kUnreachableLatency;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Clamped to UINT32_MAX before narrowing, so a very long wait cannot wrap around.
  co_return static_cast<std::uint32_t>(std::min<std::int64_t>(elapsed.count(), UINT32_MAX));
}

asio::awaitable<std::vector<ProxyItem>> build_fallback_proxy_list(const http::Client& client) {
  std::vector<ProxyItem> items;
  // Prefixes are measured one at a time on the same client, so their waits add up.
  for (const auto& prefix : fallback_accelerator_prefixes()) {
    const auto latency = co_await measure_prefix_latency(client, prefix);
    items.push_back(built_in_item(prefix, latency, "回退", "备用"));
  }
  sort_proxies_by_latency(items);
  co_return items;
}

asio::awaitable<std::expected<std::vector<ProxyItem>, std::string>> fetch_github_proxies(
    std::chrono::milliseconds limit) {
  http::ClientOptions options;
  options.user_agent = "mossBell-launcher";
  options.timeout = limit;
  auto client = http::Client::build(std::move(options));
  if (!client) co_return std::unexpected(client.error());
  auto items = co_await listed_items(*client);
  if (!items) co_return co_await build_fallback_proxy_list(*client);
  // The match is an exact string comparison with each item's url, so any spelling difference, such
  // as a trailing slash, counts as not listed.
  const auto& default_prefix = endpoint(endpoints::kAcceleratorDefault);
  const bool listed = std::any_of(items->begin(), items->end(),
                                  [&](const ProxyItem& item) { return item.url == default_prefix; });
  if (!listed) {
    const auto latency = co_await measure_prefix_latency(*client, default_prefix);
    // Put first, ahead of the service's own order, and not sorted with it.
    items->insert(items->begin(), built_in_item(default_prefix, latency, "Default", "推荐"));
  }
  co_return std::move(*items);
}

}  // namespace mbl
