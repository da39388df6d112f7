#pragma once
// The current user's system proxy: the proxy server text (one "host:port",
// or "scheme=host:port" entries joined by ";") and whether it is switched on.
#include <optional>
#include <string>
#include <string_view>

#include "platform/proxy_settings.h"
#include "platform/registry.h"

namespace mbl {

struct SystemProxy {
  std::string server;
  bool enabled = false;
  bool operator==(const SystemProxy&) const = default;
};

// Never fails: nothing when no source names a proxy server. First the
// user's Internet Settings in the registry (ProxyServer, untouched, with
// ProxyEnable), then, when that gives no server, the proxy environment
// variables. It may start a short-lived helper process and blocks meanwhile.
std::optional<SystemProxy> read_system_proxy();

// The same over given sources.
std::optional<SystemProxy> read_system_proxy(const platform::Registry& registry,
                                             const platform::EnvLookup& getenv);

// The reading rules for the textual answers of the Windows tools that report
// the same two values.

// The two texts, each empty when its line is missing.
struct ProxyTexts {
  std::string server;
  std::string enable;
  bool operator==(const ProxyTexts&) const = default;
};

// Output of the PowerShell query: the rest of the last line that begins
// with "ProxyServer=" and of the last that begins with "ProxyEnable=".
ProxyTexts parse_powershell_proxy_output(std::string_view output);

// Output of `reg query ... /v ProxyServer`: what follows the first
// "REG_SZ" on the first line that begins (after blanks) with "ProxyServer",
// trimmed; "" when there is none.
std::string parse_reg_query_server(std::string_view output);

// Output of `reg query ... /v ProxyEnable`: what follows the first
// "REG_DWORD" on the first line that begins (after blanks) with
// "ProxyEnable", trimmed; "0" when there is none.
std::string parse_reg_query_enable(std::string_view output);

// Nothing when the trimmed server text is empty; else that text, switched on
// exactly when the trimmed, lower-cased enable text is "1", "0x1" or
// "0x00000001".
std::optional<SystemProxy> system_proxy_from_texts(std::string_view server,
                                                   std::string_view enable);

}  // namespace mbl
