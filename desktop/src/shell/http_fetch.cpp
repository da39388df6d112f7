/*
 * Implements the page's fetch command. The arguments are checked and turned into an http::Request,
 * and a client is built on the blocking pool. The request is then sent and the whole body read.
 * The response becomes JSON with lower-cased, joined headers and a text or base64 body.
 * read_value<FetchHeaders> refuses header names that are not tokens and values that hold CR, LF or
 * NUL. fetch_request refuses a method that is not a token.
 */
#include "shell/http_fetch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <string_view>

#include "updater/signature.h"

namespace mbl::shell {

namespace {

// True for a non-empty run of letters, digits and the listed specials: "GET" passes, while "GE T"
// and "" fail.
bool is_token(std::string_view text) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    // The cast to unsigned char keeps isalnum defined for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || kSpecials.find(c) != std::string_view::npos;
  });
}

// A header value may not start a new header line.
bool is_header_value(std::string_view text) {
  // "a\r\nX-Injected: 1" is refused, and so is any text holding NUL.
  return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

// Gives the reason phrase from the status code, not from the server. Any unlisted code, such as
// 418, gives an empty statusText.
std::string_view canonical_reason(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// Lower-case names; a repeated header joins its values with ", ".
Json headers_json(const http::HeaderList& headers) {
  Json out = Json::object();
  // Each pair is copied, so the name can be lower-cased in place without touching the response's
  // list.
  for (auto [name, value] : headers) {
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    // operator[] makes a null slot for a new name, so the first value is stored and later ones are
    // appended: two Set-Cookie values a and b give "a, b".
    auto& slot = out[name];
    if (slot.is_string())
      slot = slot.get<std::string>() + ", " + value;
    else
      slot = value;
  }
  return out;
}

}  // namespace

std::expected<http::Request, std::string> fetch_request(std::string url, std::optional<std::string> method,
                                                        std::optional<FetchHeaders> headers,
                                                        std::optional<std::string> body) {
  http::Request request;
  request.url = std::move(url);
  request.body = std::move(body);
  if (method) {
    if (!is_token(*method)) return std::unexpected("invalid HTTP method");
    request.method = std::move(*method);
    // Upper-cased after the token check, so "post" goes out as "POST".
    std::ranges::transform(request.method, request.method.begin(),
                           [](unsigned char c) { return std::toupper(c); });
  }
  if (headers) request.headers = std::move(headers->list);
  return request;
}

http::ClientOptions fetch_client_options() {
  http::ClientOptions options;
  // Connecting is capped at 30 seconds, and nothing else is changed from the ClientOptions
  // defaults.
  options.connect_timeout = std::chrono::seconds(30);
  return options;
}

asio::awaitable<std::expected<FetchResponse, std::string>> http_fetch(const http::Client& client,
                                                                      http::Request request) {
  auto response = co_await client.send(std::move(request));
  // Only a transport failure ends here. A response with any status, such as 404, goes on to be
  // read.
  if (!response) co_return std::unexpected(response.error());
  // The page asked for the whole body, however long.
  auto body = co_await response->read_all(std::numeric_limits<std::size_t>::max());
  if (!body) co_return std::unexpected(body.error());
  FetchResponse out;
  out.status = response->status();
  out.status_text = canonical_reason(out.status);
  out.headers = headers_json(response->headers());
  out.body = std::move(*body);
  co_return out;
}

Json fetch_response_json(const FetchResponse& response, BodyForm form) {
  // base64 answers pass the bytes through signing::base64_text, while text answers put the body
  // string into the JSON as it is.
  return Json{{"status", response.status},
              {"statusText", response.status_text},
              {"headers", response.headers},
              {"body", form == BodyForm::base64 ? signing::base64_text(response.body) : response.body}};
}

namespace {

// An absent responseType or "text" keeps the body as text, and "binary" means base64. Anything
// else, such as "json", is refused.
std::expected<BodyForm, std::string> body_form(const std::optional<std::string>& response_type) {
  if (!response_type || *response_type == "text") return BodyForm::text;
  if (*response_type == "binary") return BodyForm::base64;
  return std::unexpected("responseType must be \"text\" or \"binary\"");
}

asio::awaitable<CommandResult> fetch(App& app, std::string url, std::optional<std::string> method,
                                     std::optional<FetchHeaders> headers, std::optional<std::string> body,
                                     std::optional<std::string> response_type) {
  // The response type is checked first, so a bad argument fails before a client is built or
  // anything is sent.
  const auto form = body_form(response_type);
  if (!form) co_return std::unexpected(form.error());
  auto request = fetch_request(std::move(url), std::move(method), std::move(headers), std::move(body));
  if (!request) co_return std::unexpected(request.error());
  auto build = [] { return http::Client::build(fetch_client_options()); };
  // The result nests two expecteds: the outer one from spawn_blocking and the inner one returned
  // by Client::build. Either error ends the command.
  auto client = co_await spawn_blocking(app.runtime(), std::move(build));
  if (!client) co_return std::unexpected(client.error());
  if (!*client) co_return std::unexpected(client->error());
  // The double dereference unwraps both layers to reach the client.
  auto response = co_await http_fetch(**client, std::move(*request));
  if (!response) co_return std::unexpected(response.error());
  co_return fetch_response_json(*response, *form);
}

}  // namespace

void register_http_facilities(CommandTable& table) {
  // The arguments after inject::app follow fetch's parameters after App& in order: url, method,
  // headers, body, responseType.
  table.add_async("plugin:http|fetch", fetch, inject::app, arg<std::string>("url"),
                  optional_arg<std::string>("method"), optional_arg<FetchHeaders>("headers"),
                  optional_arg<std::string>("body"), optional_arg<std::string>("responseType"));
}

}  // namespace mbl::shell

namespace mbl {

template <>
std::expected<shell::FetchHeaders, std::string> read_value<shell::FetchHeaders>(const Json& value) {
  if (!value.is_object()) return std::unexpected("headers must be an object of texts");
  shell::FetchHeaders headers;
  for (const auto& [name, text] : value.items()) {
    // One bad entry refuses the whole argument and names it: {"X-A": 1} gives "invalid header
    // X-A".
    if (!shell::is_token(name) || !text.is_string() ||
        !shell::is_header_value(text.get_ref<const std::string&>()))
      return std::unexpected("invalid header " + name);
    headers.list.emplace_back(name, text.get<std::string>());
  }
  return headers;
}

}  // namespace mbl
