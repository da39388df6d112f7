#pragma once
// The page's HTTP client: one request through libcurl, answered with the
// status, the headers of the final response and the body as text. It blocks,
// so the facility runs it on the runtime's blocking pool.
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "types/json.h"

namespace mbl::shell {

struct FetchRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct FetchResponse {
  long status = 0;
  std::string status_text;
  Json headers = Json::object();  // lower-case names; repeated headers joined by ", "
  std::string body;
};

// Reads {url, method?, headers?: {k: v}, body?: string}.
std::expected<FetchRequest, std::string> read_fetch_args(const Json& args);

// Sends the request, following up to 10 redirects between http and https
// addresses only. An answered request is a success whatever its status.
std::expected<FetchResponse, std::string> http_fetch(const FetchRequest& request);

// {status, statusText, headers, body}
Json fetch_response_json(const FetchResponse& response);

}  // namespace mbl::shell
