/*
 * Copies a text while hiding the user-info part of each address. Every "://" preceded by scheme
 * characters marks an address. The authority runs up to a slash, query, fragment, blank, quote or
 * angle bracket. If it holds '@', everything before the last '@' becomes "***"; all other text is
 * copied unchanged.
 */
#include "utils/http/redact.h"

#include <cctype>

namespace mbl::http {
namespace {

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Characters that end the authority part of an address (or the address).
bool ends_authority(char c) {
  return c == '/' || c == '?' || c == '#' || std::isspace(static_cast<unsigned char>(c)) ||
         c == '"' || c == '\'' || c == '<' || c == '>';
}

}  // namespace

std::string redact_credentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto mark = text.find("://", i);
    if (mark == std::string_view::npos) break;
    // A scheme must precede "://"; otherwise this is no address.
    std::size_t scheme_start = mark;
    while (scheme_start > i && is_scheme_char(text[scheme_start - 1])) --scheme_start;
    const std::size_t host_start = mark + 3;
    std::size_t end = host_start;
    while (end < text.size() && !ends_authority(text[end])) ++end;
    out.append(text.substr(i, host_start - i));
    const auto authority = text.substr(host_start, end - host_start);
    // The last '@' is used, so "a@b@host" becomes "***@host".
    const auto at = authority.rfind('@');
    if (scheme_start < mark && at != std::string_view::npos) {
      out.append("***");
      out.append(authority.substr(at));
    } else {
      out.append(authority);
    }
    i = end;
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace mbl::http
