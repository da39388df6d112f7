#include "installer/github_prefixes.h"

#include <algorithm>
#include <chrono>

#include "config/settings_store.h"
#include "types/release.h"
#include "utils/endpoints.h"

namespace mbl {
namespace {

// The accelerator-list service's best prefixes, or none.
asio::awaitable<std::vector<std::string>> listed_prefixes() {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(3);
  auto client = http::Client::build(options);
  if (!client) client = http::Client::build();
  if (!client) co_return std::vector<std::string>{};
  auto response = co_await client->get(endpoint(endpoints::kAcceleratorList) + "/github");
  if (!response) co_return std::vector<std::string>{};
  // The body is read whatever the status: the service says in `code`
  // whether its answer is good.
  auto body = co_await response->read_all(1u << 20);
  if (!body) co_return std::vector<std::string>{};
  auto reply = read_proxy_response(*body);
  if (!reply || reply->code != 200) co_return std::vector<std::string>{};
  sort_proxies_by_latency(reply->data);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < reply->data.size() && i < 3; ++i) out.push_back(reply->data[i].url);
  co_return out;
}

}  // namespace

asio::awaitable<std::vector<std::string>> github_proxy_prefixes(GithubProxyConfig github,
                                                                ProxyMode network_mode) {
  std::vector<std::string> prefixes{""};
  if (!github.enable && network_mode == ProxyMode::none) co_return prefixes;
  if (!github.url.empty()) prefixes.push_back(github.url);
  // A listed prefix already present is skipped and counts as one of the three.
  for (auto& listed : co_await listed_prefixes()) {
    if (std::find(prefixes.begin(), prefixes.end(), listed) == prefixes.end())
      prefixes.push_back(std::move(listed));
  }
  co_return prefixes;
}

asio::awaitable<std::vector<std::string>> github_proxy_prefixes(App& app) {
  auto load = [&app] { return load_app_config(app); };
  auto config = co_await spawn_blocking(app.runtime(), std::move(load));
  // A failed load task still means the defaults, like any failed load.
  const AppConfig settings = config ? std::move(*config) : default_app_config();
  co_return co_await github_proxy_prefixes(settings.github_proxy, settings.network_proxy.mode);
}

asio::awaitable<std::expected<ChosenDownload, std::string>> select_download_url(
    App& app, http::Client client, std::string url) {
  auto prefixes = co_await github_proxy_prefixes(app);
  co_return co_await select_download_url(std::move(client), std::move(url), std::move(prefixes));
}

}  // namespace mbl
