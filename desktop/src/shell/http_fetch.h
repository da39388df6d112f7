#pragma once
// The page's HTTP facility: one request through the launcher's HTTP client
// (utils/http/client.h), so its protocols, redirects and proxy are those of
// the launcher's own requests. Answered with the status, the headers of the
// final response and the body, as text or, for `responseType` "binary" (an
// image, say, whose bytes no text could carry), as base64; an answered
// request is a success whatever its status.
#include <asio.hpp>

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/command_table.h"
#include "types/json.h"
#include "types/read_value.h"
#include "utils/http/client.h"

namespace mbl::shell {

// The `headers` argument: an object of header texts, in the page's order.
struct FetchHeaders {
  http::HeaderList list;
};

struct FetchResponse {
  long status = 0;
  std::string status_text;
  Json headers = Json::object();  // lower-case names; repeated headers joined by ", "
  std::string body;
};

// The request of the facility's arguments; refuses a method or header that
// would change the request line or add header lines.
std::expected<http::Request, std::string> fetch_request(std::string url, std::optional<std::string> method,
                                                        std::optional<FetchHeaders> headers,
                                                        std::optional<std::string> body);

// Sends the request and reads the whole body.
asio::awaitable<std::expected<FetchResponse, std::string>> http_fetch(const http::Client& client,
                                                                      http::Request request);

// The options of the page's client: no time limit but on connecting.
// Building the client finds the system proxy, which may run a short helper
// program, so the facility builds it on the blocking pool.
http::ClientOptions fetch_client_options();

// How the answer carries the body.
enum class BodyForm { text, base64 };

// {status, statusText, headers, body}
Json fetch_response_json(const FetchResponse& response, BodyForm form = BodyForm::text);

// The row "plugin:http|fetch": url, method?, headers?, body?, responseType?
// ("text", the default, or "binary").
void register_http_facilities(CommandTable& table);

}  // namespace mbl::shell

namespace mbl {

template <>
std::expected<shell::FetchHeaders, std::string> read_value<shell::FetchHeaders>(const Json& value);

}  // namespace mbl
