#pragma once
// This system's proxy settings in the form Windows keeps them in the
// user's Internet Settings: a "ProxyServer" text that is either one
// "host:port" used for every protocol, or entries "scheme=host:port"
// joined by ";", whether the proxy is switched on, and the "ProxyOverride"
// list of hosts that bypass it (entries joined by ";").
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mbl::platform {

struct ProxySettings {
  std::string server;
  bool enabled = false;
  std::string bypass;
  bool operator==(const ProxySettings&) const = default;
};

// From the listing `gsettings list-recursively org.gnome.system.proxy`
// prints ("schema key value" lines). The manual hosts of http, https, ftp
// and socks give the server text (empty when none is set); the proxy is on
// when the mode is 'manual'; the ignored hosts are the bypass list. nullopt
// when the listing has no mode at all.
std::optional<ProxySettings> proxy_from_desktop_listing(std::string_view listing);

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The variables of this process.
std::optional<std::string> process_environment(std::string_view name);

// From the variables http_proxy, https_proxy and all_proxy (the lower-case
// name first, then the upper-case one). Each value may be a URL or a bare
// "host:port"; the scheme and any path are dropped, a user name and password
// are kept. A SOCKS all_proxy becomes the socks entry, any other all_proxy
// stands in for a missing http or https one. "" when none is set.
std::string proxy_server_from_environment(const EnvLookup& getenv);

}  // namespace mbl::platform
