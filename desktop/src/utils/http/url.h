#pragma once
// The parts of an http or https address as libcurl reads it, so that the
// launcher checks an address by the same rules that later request it.
#include <optional>
#include <string>
#include <string_view>

namespace mbl::http {

struct UrlParts {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // an IPv6 host keeps its brackets
  std::string port;    // "" when the address names none
  std::string path;    // "/" at least
  bool has_user = false;
  bool has_query = false;
  bool has_fragment = false;
};

// Nothing for a text that is not an absolute http or https address.
std::optional<UrlParts> parse_http_url(std::string_view url);

}  // namespace mbl::http
