#include "utils/download_candidates.h"

#include <algorithm>
#include <chrono>

#include "config/settings_store.h"
#include "utils/endpoints.h"
#include "utils/http/status.h"

namespace mbl {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool is_github_api(const std::string& url) { return contains(url, endpoint(endpoints::kGithubApiHost)); }

bool is_github_download(const std::string& url) {
  return contains(url, endpoint(endpoints::kGithubHost)) && !is_github_api(url);
}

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

std::expected<ChosenDownload, std::string> judge(std::string candidate, http::Response response) {
  if (!http::is_success(response.status()))
    return std::unexpected("HTTP Error: " + http::status_text(response.status()));
  return ChosenDownload{std::move(candidate), std::move(response)};
}

struct Runner {
  std::string url;
  std::optional<http::Response> response;  // none once it has left the race
};

}  // namespace

void sort_proxies_by_latency(std::vector<ProxyItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const ProxyItem& a, const ProxyItem& b) { return a.latency < b.latency; });
}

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

std::vector<std::string> build_download_candidates(const std::vector<std::string>& prefixes,
                                                   const std::string& url) {
  if (is_github_api(url)) return {url};
  std::vector<std::string> out;
  out.reserve(prefixes.size());
  for (const auto& prefix : prefixes) out.push_back(prefix + url);
  return out;
}

asio::awaitable<std::expected<ChosenDownload, std::string>> probe_url(http::Client client,
                                                                      std::string candidate) {
  auto response = co_await client.get(candidate);
  if (!response) co_return std::unexpected(response.error());
  co_return judge(std::move(candidate), std::move(*response));
}

asio::awaitable<std::expected<ChosenDownload, std::string>> select_download_url(
    http::Client client, std::string url, std::vector<std::string> prefixes) {
  if (!is_github_download(url)) co_return co_await probe_url(client, url);

  // Every request leaves now, in candidate order; one signal wakes the
  // race whenever any of them makes progress.
  auto signal = http::WakeSignal::make();
  std::string last_failure;
  std::vector<Runner> runners;
  for (auto& candidate : build_download_candidates(prefixes, url)) {
    auto started = client.start_get(candidate, signal);
    if (started)
      runners.push_back({std::move(candidate), std::move(*started)});
    else
      last_failure = started.error();
  }
  for (;;) {
    bool running = false;
    for (auto& runner : runners) {
      if (!runner.response) continue;
      switch (runner.response->head_state()) {
        case http::HeadState::pending:
          running = true;
          break;
        case http::HeadState::failed:
          last_failure = runner.response->head_error();
          runner.response.reset();
          break;
        case http::HeadState::ready: {
          auto judged = judge(runner.url, std::move(*runner.response));
          runner.response.reset();
          // The losers' requests are dropped with `runners`.
          if (judged) co_return judged;
          last_failure = judged.error();
          break;
        }
      }
    }
    if (!running) co_return std::unexpected("All download attempts failed: " + last_failure);
    co_await signal->wait(std::chrono::seconds(1));
  }
}

asio::awaitable<std::expected<ChosenDownload, std::string>> select_download_url(
    App& app, http::Client client, std::string url) {
  auto prefixes = co_await github_proxy_prefixes(app);
  co_return co_await select_download_url(std::move(client), std::move(url), std::move(prefixes));
}

}  // namespace mbl
