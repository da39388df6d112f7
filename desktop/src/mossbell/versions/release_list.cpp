/*
 * Fetches the release list with one GET through an HTTP client built for this call. Each failing
 * stage (client build, request, non-2xx status, body read, decoding) ends the call with its own
 * error string; otherwise the decoded list is returned.
 */
#include "mossbell/versions/release_list.h"

#include "utils/endpoints.h"
#include "utils/http/client.h"
#include "utils/http/status.h"

namespace mbl {

asio::awaitable<std::expected<std::vector<Release>, std::string>> fetch_mossbell_releases() {
  // No time limit and no prefix: the API is asked directly, as the user's
  // own browser would.
  http::ClientOptions options;
  options.user_agent = "mossBell-launcher";
  auto client = http::Client::build(std::move(options));
  if (!client) co_return std::unexpected(client.error());
  auto response = co_await client->get(endpoint(endpoints::kMossbellReleases));
  if (!response) co_return std::unexpected(response.error());
  if (!http::is_success(response->status()))
    co_return std::unexpected("GitHub API Error: " + http::status_text(response->status()));
  auto body = co_await response->read_all();
  if (!body) co_return std::unexpected(body.error());
  auto releases = read_release_list(*body);
  // A body that was read but does not decode as releases loses the parser's detail; only the fixed
  // decoding text goes back.
  if (!releases) co_return std::unexpected(std::string(http::kDecodingError));
  co_return std::move(*releases);
}

}  // namespace mbl
