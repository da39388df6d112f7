/*
 * Measures one download of the GitHub speed target, either straight or through the accelerator
 * base built from `host`. The client uses the launcher's user agent, follows up to 15 redirects
 * and times out after `limit`. The sampler's figures come back as JSON with a null error.
 */
#include "network/speed_test.h"

#include "network/download_sampler.h"
#include "network/github_checks.h"
#include "utils/http/client.h"

namespace mbl {

asio::awaitable<std::expected<Json, std::string>> test_download_speed(
    App& app, std::string mode, std::string host, std::chrono::milliseconds limit) {
  auto url = check_target(GithubCheck::speed);
  // Any mode other than "accelerate" downloads straight. A host that accelerator_base refuses
  // fails the command with its text.
  if (mode == "accelerate") {
    const auto base = accelerator_base(host);
    if (!base) co_return std::unexpected(base.error());
    url = accelerated_address(*base, GithubCheck::speed);
  }
  http::ClientOptions options;
  options.user_agent = "mossBell-launcher";
  options.max_redirects = 15;
  options.timeout = limit;
  auto client = http::Client::build(std::move(options));
  if (!client) co_return std::unexpected("Build client failed: " + client.error());
  auto sample = co_await measure_download_speed(app, *client, url);
  if (!sample) co_return std::unexpected(std::move(sample.error()));
  co_return Json{{"request_latency", sample->request_latency_ms},
                 {"speed_mbps", sample->speed_mbps},
                 {"download_time_ms", sample->download_time_ms},
                 {"downloaded_bytes", sample->downloaded_bytes},
                 {"error", nullptr}};
}

}  // namespace mbl
