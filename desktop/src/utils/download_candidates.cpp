/*
 * Builds the candidate addresses for a download and picks the first one that answers with a 2xx
 * status. Only a GitHub download address that is not an API address is raced. All its requests
 * start together on one shared wake signal, and the loop looks at each response's head state,
 * dropping failures, until one succeeds or none is pending.
 */
#include "utils/download_candidates.h"

#include <chrono>

#include "utils/endpoints.h"
#include "utils/http/status.h"

namespace mbl {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A plain substring test on the whole address, so the host name anywhere counts, inside a prefixed
// path too.
bool is_github_api(const std::string& url) { return contains(url, endpoint(endpoints::kGithubApiHost)); }

bool is_github_download(const std::string& url) {
  // With the shipped values the API host contains the GitHub host, so API addresses are excluded
  // explicitly.
  return contains(url, endpoint(endpoints::kGithubHost)) && !is_github_api(url);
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

std::vector<std::string> build_download_candidates(const std::vector<std::string>& prefixes,
                                                   const std::string& url) {
  // With prefixes {"", P}, address A yields A and P + A; an empty prefix list yields no candidates
  // at all.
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
    // A request that cannot even start only records its error and never joins the race.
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
    // Also reached when nothing started; last_failure is then the latest start error, or empty
    // when there were no candidates.
    if (!running) co_return std::unexpected("All download attempts failed: " + last_failure);
    // The one-second bound makes the loop look at the states again even if no wake-up arrives.
    co_await signal->wait(std::chrono::seconds(1));
  }
}

}  // namespace mbl
