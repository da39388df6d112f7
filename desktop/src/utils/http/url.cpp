/*
 * Parses a text with libcurl's URL API and keeps it only if it is an absolute http or https
 * address with a host. It fills UrlParts from the handle, defaulting a missing port to "" and a
 * missing path to "/". For user, query and fragment it records only whether they are present.
 */
#include "utils/http/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace mbl::http {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// The part as text, or nothing when the address has none.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
  // curl_url_get allocates the text. It is copied, then freed with curl_free.
  char* text = nullptr;
  if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<UrlParts> parse_http_url(std::string_view url) {
  // libcurl reads a text up to its first NUL; one inside would hide the rest.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  // The deleter frees the handle on every return path.
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(part(handle.get(), CURLUPART_SCHEME).value_or(""));
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  parts.host = part(handle.get(), CURLUPART_HOST).value_or("");
  if (parts.host.empty()) return std::nullopt;
  parts.port = part(handle.get(), CURLUPART_PORT).value_or("");
  parts.path = part(handle.get(), CURLUPART_PATH).value_or("/");
  // Only presence is kept, so no credential text is copied into UrlParts.
  parts.has_user = part(handle.get(), CURLUPART_USER).has_value();
  parts.has_query = part(handle.get(), CURLUPART_QUERY).has_value();
  parts.has_fragment = part(handle.get(), CURLUPART_FRAGMENT).has_value();
  return parts;
}

}  // namespace mbl::http
