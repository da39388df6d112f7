// HTTP for the page, run on the blocking pool so the window never waits.
#include "shell/gtk/facilities.h"
#include "shell/http_fetch.h"

namespace mbl::shell {

namespace {

void fetch(FacilityCall& c) {
  auto request = read_fetch_args(c.args.raw());
  if (!request) return c.reply->fail(request.error());
  asio::post(c.app.runtime().blocking_pool(), [request = std::move(*request), reply = c.reply] {
    auto response = http_fetch(request);
    if (response)
      reply->ok(fetch_response_json(*response));
    else
      reply->fail(response.error());
  });
}

constexpr FacilityEntry kHttp[] = {{"plugin:http|fetch", fetch}};

}  // namespace

std::span<const FacilityEntry> http_facilities() { return kHttp; }

}  // namespace mbl::shell
