/*
 * Turns Windows Internet Settings into libcurl proxy settings. discover_proxy reads the current
 * user's settings key only when the environment names no proxy and ProxyEnable is nonzero. It then
 * builds a ProxyRoute from proxy_for_scheme for each scheme and from no_proxy_from_override.
 * proxy_route_from_address instead checks one explicit address with parse_http_url and uses it for
 * both schemes.
 */
#include "utils/http/proxy.h"

#include <vector>

#include "utils/http/redact.h"
#include "utils/http/url.h"
#include "utils/split.h"
#include "utils/white_space.h"

namespace mbl::http {
namespace {

bool is_ipv4_prefix(std::string_view text) {
  const auto octets = split(text, '.');
  if (octets.size() > 3) return false;
  for (auto octet : octets) {
    if (octet.empty() || octet.size() > 3) return false;
    for (char c : octet)
      if (c < '0' || c > '9') return false;
    if (std::stoi(std::string(octet)) > 255) return false;
  }
  return true;
}

// "10.1.*" -> "10.1.0.0/16"; nullopt for anything else.
std::optional<std::string> ipv4_range(std::string_view pattern) {
  if (!pattern.ends_with(".*")) return std::nullopt;
  const auto prefix = pattern.substr(0, pattern.size() - 2);
  if (!is_ipv4_prefix(prefix)) return std::nullopt;
  const auto octets = split(prefix, '.').size();
  std::string range(prefix);
  for (auto i = octets; i < 4; ++i) range += ".0";
  return range + "/" + std::to_string(octets * 8);
}

}  // namespace

const std::string& ProxyRoute::for_url(std::string_view url) const {
  // The https proxy serves addresses starting with "https:"; every other address gets the http
  // one.
  return url.starts_with("https:") ? https : http;
}

std::string proxy_for_scheme(std::string_view server, std::string_view scheme) {
  server = trim_white_space(server);
  if (server.find('=') == std::string_view::npos) return std::string(server);
  std::string socks;
  for (auto entry : split(server, ';')) {
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const auto name = trim_white_space(entry.substr(0, eq));
    const auto address = trim_white_space(entry.substr(eq + 1));
    if (address.empty()) continue;
    if (name == scheme) return std::string(address);
    if (name == "socks") socks = "socks4://" + std::string(address);
  }
  return socks;
}

std::string no_proxy_from_override(std::string_view override_list) {
  std::vector<std::string> hosts;
  bool loopback_direct = true;
  for (auto raw : split(override_list, ';')) {
    const auto entry = trim_white_space(raw);
    // "<local>" has no libcurl form and is skipped. Patterns like "web*" or "a.*.b" match no
    // branch and are dropped too.
    if (entry.empty() || entry == "<local>") continue;
    if (entry == "<-loopback>") {
      loopback_direct = false;
    } else if (entry.find('*') == std::string_view::npos || entry == "*") {
      hosts.emplace_back(entry);
    } else if (entry.starts_with("*.") && entry.find('*', 1) == std::string_view::npos) {
      hosts.emplace_back(entry.substr(1));
    } else if (auto range = ipv4_range(entry)) {
      hosts.push_back(std::move(*range));
    }
  }
  if (loopback_direct)
    for (const char* host : {"localhost", "127.0.0.1", "::1"}) hosts.emplace_back(host);
  std::string out;
  for (const auto& host : hosts) out += (out.empty() ? "" : ",") + host;
  return out;
}

std::expected<ProxyRoute, std::string> proxy_route_from_address(std::string_view address) {
  const auto parts = parse_http_url(address);
  if (!parts) return std::unexpected("not an http or https address: " + redact_credentials(address));
  if (parts->path != "/" || parts->has_query || parts->has_fragment)
    return std::unexpected("a proxy address names only a host and port: " +
                           redact_credentials(address));
  const std::string proxy(address);
  // Credentials in the address are kept for curl; only the error texts are redacted.
  return ProxyRoute{proxy, proxy, ""};
}

std::optional<ProxyRoute> discover_proxy(const platform::EnvLookup& getenv,
                                         const platform::Registry& registry) {
  // libcurl reads the environment proxy itself, so the registry is not consulted then.
  if (!platform::proxy_server_from_environment(getenv).empty()) return std::nullopt;
  const auto key = registry.open(platform::RegRoot::current_user, platform::kInternetSettingsKey);
  if (!key) return std::nullopt;
  auto text = [&](const char* name) {
    const auto value = key->value(name);
    return value ? platform::reg_text(*value).value_or("") : std::string();
  };
  const auto enable = key->value("ProxyEnable");
  if (!enable || platform::reg_dword_value(*enable).value_or(0) == 0) return std::nullopt;
  const auto server = text("ProxyServer");
  ProxyRoute route{proxy_for_scheme(server, "http"), proxy_for_scheme(server, "https"),
                   no_proxy_from_override(text("ProxyOverride"))};
  // A ProxyServer naming only other schemes, such as "ftp=x:21", leaves both routes empty.
  if (route.http.empty() && route.https.empty()) return std::nullopt;
  return route;
}

std::optional<ProxyRoute> discover_system_proxy() {
  return discover_proxy(platform::process_environment, platform::system_registry());
}

}  // namespace mbl::http
