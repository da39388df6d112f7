#pragma once
// The proxy of the network tests' clients, chosen by the mode the user
// picked ("custom", "system", "proxy" or none) and its host and port.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/http/client.h"
#include "utils/system_proxy.h"

namespace mbl {

// The address part of a system proxy text to put after "http://": the
// whole text without "=", else the first http or https entry, else what
// follows the first "=" of the first entry.
std::string parse_system_proxy_server(std::string_view server);

using SystemProxyReader = std::function<std::optional<SystemProxy>()>;

struct ProxyRequest {
  std::string mode;
  std::string host;
  std::uint16_t port = 0;
  // Whether the mode "proxy" counts (host alone is then the address).
  bool accept_proxy_mode = false;
};

// Sets the options' proxy: the one chosen, or none at all (not even the
// system's). Fails with "Invalid proxy: " or "Invalid system proxy: " and
// the reason when the address is refused.
std::expected<void, std::string> choose_proxy(http::ClientOptions& options,
                                              const ProxyRequest& request,
                                              const SystemProxyReader& read_system = [] {
                                                return read_system_proxy();
                                              });

}  // namespace mbl
