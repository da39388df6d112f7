/*
 * Turns the desktop's proxy settings, taken either from a gsettings-style listing or from the
 * proxy environment variables, into one server text. Each source gathers (scheme, address) entries
 * and hands them to `format_server`. The listing also yields whether the proxy is on and the hosts
 * that bypass it.
 */
#include "platform/proxy_settings.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace mbl::platform {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// One address for every protocol is written bare, as Windows does when the
// same proxy serves them all; anything else as "scheme=address" entries.
std::string format_server(const Entries& entries) {
  if (entries.empty()) return {};
  bool same = true, has_http = false, has_https = false;
  for (const auto& [scheme, address] : entries) {
    same = same && address == entries.front().second;
    has_http = has_http || scheme == "http";
    has_https = has_https || scheme == "https";
  }
  // Every entry must share one address, ftp and socks included. Both http and https at "h:3128"
  // give "h:3128", while http alone gives "http=h:3128".
  if (same && has_http && has_https) return entries.front().second;
  std::string out;
  for (const auto& [scheme, address] : entries) {
    if (!out.empty()) out += ';';
    out += scheme + "=" + address;
  }
  return out;
}

// A GVariant text as gsettings prints it: 'quoted' with backslash escapes,
// or a bare number.
std::string unquote(std::string_view text) {
  // Bare text such as a port number comes back unchanged.
  if (text.empty() || (text.front() != '\'' && text.front() != '"')) return std::string(text);
  const char quote = text.front();
  std::string out;
  // Reading stops at the first unescaped matching quote, so "'a\'b'" gives "a'b". A backslash in
  // the last position is kept as it is.
  for (std::size_t i = 1; i < text.size() && text[i] != quote; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "http://user:pw@host:3128/" -> "user:pw@host:3128".
std::string address_of(std::string_view url) {
  url = trim(url);
  if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos)
    url.remove_prefix(scheme_end + 3);
  // "proxy:8080" with no scheme passes through, and anything after the first '/' is dropped.
  return std::string(url.substr(0, url.find('/')));
}

// A GVariant list of texts as gsettings prints it, "['a', 'b']" (an empty
// one may read "@as []"), as the entries joined by ";".
std::string joined_text_list(std::string_view text) {
  const auto open = text.find('[');
  const auto close = text.rfind(']');
  // "@as []" passes this check but leaves nothing between the brackets, so it yields "".
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  std::string out;
  std::string_view rest = text.substr(open + 1, close - open - 1);
  // "['localhost', '::1']" gives "localhost;::1". Items that are empty after unquoting are
  // skipped.
  while (!(rest = trim(rest)).empty()) {
    std::size_t end = 0;
    if (rest.front() == '\'' || rest.front() == '"') {
      // Past the closing quote, skipping escaped characters.
      for (end = 1; end < rest.size() && rest[end] != rest.front(); ++end)
        if (rest[end] == '\\') ++end;
      // An unclosed quote runs to the end of the text.
      end = std::min(end + 1, rest.size());
    } else {
      end = std::min(rest.find(','), rest.size());
    }
    const auto item = unquote(trim(rest.substr(0, end)));
    if (!item.empty()) out += (out.empty() ? "" : ";") + item;
    rest = trim(rest.substr(end));
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
  }
  return out;
}

bool is_socks(std::string_view url) {
  return trim(url).starts_with("socks");
}

}  // namespace

std::optional<ProxySettings> proxy_from_desktop_listing(std::string_view listing) {
  std::map<std::string, std::string, std::less<>> values;  // "schema key" -> value
  while (!listing.empty()) {
    const auto end = listing.find('\n');
    const auto line = listing.substr(0, end);
    // Each line is "schema key value". The map key is everything before the second space, lines
    // with fewer than two spaces are skipped, and `emplace` keeps the first value when a key
    // repeats.
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) continue;
    values.emplace(std::string(line.substr(0, second)), std::string(trim(line.substr(second + 1))));
  }
  auto text = [&](const std::string& key) -> std::string {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : unquote(found->second);
  };
  const auto mode = values.find("org.gnome.system.proxy mode");
  // Without a mode line the listing is treated as holding no proxy settings at all.
  if (mode == values.end()) return std::nullopt;
  Entries entries;
  for (const char* scheme : {"http", "https", "ftp", "socks"}) {
    const std::string schema = std::string("org.gnome.system.proxy.") + scheme;
    const auto host = text(schema + " host");
    if (host.empty()) continue;
    const auto port = text(schema + " port");
    // Port 0 means "not set" there.
    const bool has_port = !port.empty() && port != "0";
    // Host "proxy" with port 8080 gives "proxy:8080"; with port 0 it gives just "proxy".
    entries.emplace_back(scheme, host + (has_port ? ":" + port : ""));
  }
  const auto ignored = values.find("org.gnome.system.proxy ignore-hosts");
  // The proxy counts as on only for mode 'manual'. The server text is still built for any other
  // mode.
  return ProxySettings{format_server(entries), unquote(mode->second) == "manual",
                       ignored == values.end() ? std::string() : joined_text_list(ignored->second)};
}

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string proxy_server_from_environment(const EnvLookup& getenv) {
  // The lowercase name is tried first, and a blank value counts as unset.
  auto variable = [&](std::string_view lower, std::string_view upper) -> std::optional<std::string> {
    for (auto name : {lower, upper}) {
      auto value = getenv(name);
      if (value && !trim(*value).empty()) return value;
    }
    return std::nullopt;
  };
  const auto all = variable("all_proxy", "ALL_PROXY");
  const bool all_is_socks = all && is_socks(*all);
  auto http = variable("http_proxy", "HTTP_PROXY");
  auto https = variable("https_proxy", "HTTPS_PROXY");
  // A non-SOCKS all_proxy fills only whichever of http and https is missing. A SOCKS one becomes a
  // socks entry instead.
  if (all && !all_is_socks) {
    if (!http) http = all;
    if (!https) https = all;
  }
  Entries entries;
  if (http) entries.emplace_back("http", address_of(*http));
  if (https) entries.emplace_back("https", address_of(*https));
  if (all_is_socks) entries.emplace_back("socks", address_of(*all));
  std::erase_if(entries, [](const auto& e) { return e.second.empty(); });
  return format_server(entries);
}

}  // namespace mbl::platform
