/*
 * Turns a ProxyRequest into the route of an HTTP client: a named proxy, the system's enabled
 * proxy, or a direct connection. choose_proxy calls requested_route, which dispatches on the mode
 * string. Any failure to build a route becomes an error whose prefix tells which kind of proxy was
 * refused.
 */
#include "network/proxy_choice.h"

#include <fmt/format.h>

#include "utils/http/url.h"
#include "utils/split.h"

namespace mbl {
namespace {

// Lowers ASCII letters only, so hosts compare case-insensitively without depending on a locale.
std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The host must come back from the address as it went in: a text with
// "@", "/", "#" or blanks would otherwise change what is asked of whom.
std::expected<http::ProxyRoute, std::string> custom_route(const std::string& host,
                                                          std::uint16_t port) {
  const auto address = fmt::format("http://{}:{}", host, port);
  const auto parts = http::parse_http_url(address);
  // Example: host "a@b" parses with user info and is refused; "b/c" parses to host "b", which
  // differs from the input, and is refused too.
  if (!parts || parts->has_user || lower(parts->host) != lower(host))
    return std::unexpected(fmt::format("not a host name or address: {}", host));
  return http::proxy_route_from_address(address);
}

std::string proxy_mode_address(const std::string& host) {
  if (host.starts_with("http://") || host.starts_with("https://")) return host;
  return "http://" + host;
}

using ChosenRoute = std::expected<std::optional<http::ProxyRoute>, std::string>;

ChosenRoute named(std::expected<http::ProxyRoute, std::string> route, std::string_view refusal) {
  if (!route) return std::unexpected(std::string(refusal) + route.error());
  return std::optional<http::ProxyRoute>(std::move(*route));
}

// The route the request names, or none when it names no proxy.
ChosenRoute requested_route(const ProxyRequest& request, const SystemProxyReader& read_system) {
  if (request.mode == "custom") return named(custom_route(request.host, request.port), "Invalid proxy: ");
  // In "proxy" mode the host text is the whole proxy address, and port is not used.
  if (request.mode == "proxy" && request.accept_proxy_mode)
    return named(http::proxy_route_from_address(proxy_mode_address(request.host)), "Invalid proxy: ");
  if (request.mode == "system") {
    const auto system = read_system();
    // A system proxy that cannot be read, or is switched off, leaves the route empty, so the
    // client goes direct.
    if (system && system->enabled)
      return named(http::proxy_route_from_address("http://" + parse_system_proxy_server(system->server)),
                   "Invalid system proxy: ");
  }
  // Any other mode, and an unused system proxy, mean no proxy.
  return std::nullopt;
}

}  // namespace

std::string parse_system_proxy_server(std::string_view server) {
  // Text without "=" is one server for every protocol. Otherwise it is a list of "protocol=server"
  // entries split on ";": the first http or https entry wins, else the first entry's value.
  // Example: "ftp=a:1;https=b:2" gives "b:2", and "socks=c:3" gives "c:3".
  if (server.find('=') == std::string_view::npos) return std::string(server);
  const auto entries = split(server, ';');
  for (auto entry : entries) {
    const auto parts = split(entry, '=');
    if (parts.size() == 2 && (parts[0] == "http" || parts[0] == "https"))
      return std::string(parts[1]);
  }
  const auto first = entries.front();
  const auto eq = first.find('=');
  return std::string(eq == std::string_view::npos ? first : first.substr(eq + 1));
}

std::expected<void, std::string> choose_proxy(http::ClientOptions& options,
                                              const ProxyRequest& request,
                                              const SystemProxyReader& read_system) {
  auto route = requested_route(request, read_system);
  if (!route) return std::unexpected(std::move(route.error()));
  // A route sets options.proxy; with no route, options.direct is set instead.
  if (*route)
    options.proxy = std::move(**route);
  else
    options.direct = true;
  return {};
}

}  // namespace mbl
