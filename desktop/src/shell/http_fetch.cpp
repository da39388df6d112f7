#include "shell/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "utils/http/proxy.h"

namespace mbl::shell {

namespace {

bool is_token(std::string_view text) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kSpecials.find(c) != std::string_view::npos;
  });
}

// A header value may not start a new header line.
bool is_header_value(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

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

std::string trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

struct Collected {
  Json headers = Json::object();
  std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<Collected*>(user);
  std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line; only the
  // final response's headers are kept.
  if (line.starts_with("HTTP/")) {
    out->headers = Json::object();
    return line.size();
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  std::string name = trim(line.substr(0, colon));
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string value = trim(line.substr(colon + 1));
  auto& slot = out->headers[name];
  if (slot.is_string())
    slot = slot.get<std::string>() + ", " + value;
  else
    slot = value;
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Collected*>(user)->body.append(data, size * count);
  return size * count;
}

}  // namespace

std::expected<FetchRequest, std::string> read_fetch_args(const Json& args) {
  if (!args.is_object()) return std::unexpected("fetch expects an object of options");
  FetchRequest request;
  auto url = args.find("url");
  if (url == args.end() || !url->is_string()) return std::unexpected("fetch needs a url text");
  request.url = url->get<std::string>();
  if (auto method = args.find("method"); method != args.end() && !method->is_null()) {
    if (!method->is_string() || !is_token(method->get_ref<const std::string&>()))
      return std::unexpected("invalid HTTP method");
    request.method = method->get<std::string>();
    std::ranges::transform(request.method, request.method.begin(),
                           [](unsigned char c) { return std::toupper(c); });
  }
  if (auto headers = args.find("headers"); headers != args.end() && !headers->is_null()) {
    if (!headers->is_object()) return std::unexpected("headers must be an object of texts");
    for (const auto& [name, value] : headers->items()) {
      if (!is_token(name) || !value.is_string() || !is_header_value(value.get_ref<const std::string&>()))
        return std::unexpected("invalid header " + name);
      request.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (auto body = args.find("body"); body != args.end() && !body->is_null()) {
    if (!body->is_string()) return std::unexpected("body must be a text");
    request.body = body->get<std::string>();
  }
  return request;
}

std::expected<FetchResponse, std::string> http_fetch(const FetchRequest& request) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected("HTTP client could not be created");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
  }

  Collected collected;
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &collected);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
  if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  // The page's requests take the same proxy as the launcher's own.
  const auto proxy = http::discover_system_proxy();
  if (proxy && !proxy->for_url(request.url).empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy->for_url(request.url).c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, proxy->no_proxy.c_str());
  }
  if (request.method == "HEAD")
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if (request.method != "GET" || request.body)
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK)
    return std::unexpected("error sending request for url (" + request.url +
                           "): " + (error[0] ? std::string(error) : curl_easy_strerror(rc)));
  FetchResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.status_text = canonical_reason(response.status);
  response.headers = std::move(collected.headers);
  response.body = std::move(collected.body);
  return response;
}

Json fetch_response_json(const FetchResponse& response) {
  return Json{{"status", response.status},
              {"statusText", response.status_text},
              {"headers", response.headers},
              {"body", response.body}};
}

}  // namespace mbl::shell
