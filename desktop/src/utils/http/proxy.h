#pragma once
// Which proxy the launcher's own requests use. The standard proxy
// environment variables come first, and libcurl reads those itself; only
// when none is set do the user's Internet Settings count: "ProxyServer"
// while "ProxyEnable" is on, with "ProxyOverride" naming the hosts that go
// direct. Loopback addresses always go direct unless the list holds
// "<-loopback>", as Windows does.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/proxy_settings.h"
#include "platform/registry.h"

namespace mbl::http {

// In the form libcurl takes: "host:port" (an HTTP proxy) or
// "socks4://host:port"; `no_proxy` is a comma-separated host list.
struct ProxyRoute {
  std::string http;
  std::string https;
  std::string no_proxy;
  bool operator==(const ProxyRoute&) const = default;

  // The proxy for a request to `url` ("" for none).
  const std::string& for_url(std::string_view url) const;
};

// The proxy of one scheme ("http" or "https") from a "ProxyServer" text:
// one address for every scheme, or "scheme=address" entries joined by ";"
// where a "socks" entry serves the schemes without one of their own.
std::string proxy_for_scheme(std::string_view server, std::string_view scheme);

// A "ProxyOverride" list as libcurl's host list: "*.example.com" becomes
// ".example.com", "10.*" the range "10.0.0.0/8"; "<local>" (names without
// a dot) and other patterns have no libcurl form and are left out.
std::string no_proxy_from_override(std::string_view override_list);

// The proxy for every request of a client, whatever its scheme, with no
// host going direct: an http or https address with nothing after its host
// and port. The error is the reason the address is refused.
std::expected<ProxyRoute, std::string> proxy_route_from_address(std::string_view address);

// Nothing when the environment names a proxy or the Internet Settings name
// none that is switched on.
std::optional<ProxyRoute> discover_proxy(const platform::EnvLookup& getenv,
                                         const platform::Registry& registry);

// The same over this system's environment and registry.
std::optional<ProxyRoute> discover_system_proxy();

}  // namespace mbl::http
