#pragma once
// The variables the server gets beside the launcher's own: its search path
// with the launcher's own Node.js and Git, the access whitelist of the
// network launch modes and the outbound proxy.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "types/settings_records.h"
#include "utils/system_proxy.h"

namespace mbl {

// The whitelists of the "lan" and "public" launch modes, as JSON texts.
inline constexpr std::string_view kLanWhitelist =
    R"(["127.0.0.1", "::1", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"])";
inline constexpr std::string_view kPublicWhitelist = R"(["127.0.0.1", "0.0.0.0/0", "::/0"])";

// Whether "git --version" of the search path can be started at all (a Git
// that starts and then fails is there).
bool git_starts();

// `<data>/git/cmd` (only when no Git starts and the folder exists), then
// `<data>/node` and `<data>/node/bin` (when `<data>/node` exists), then the
// inherited entries. An entry that cannot stand in a search path (one with
// ":") leaves `inherited` as it is.
std::string server_search_path(const std::filesystem::path& data_dir, std::string_view inherited,
                               bool git_present);

// The address that a system proxy text names for HTTP: the "http=" entry
// of a per-protocol list, else the whole text.
std::string system_proxy_http_address(std::string_view server);

// The value for HTTP_PROXY and its three siblings, or nothing; logs what
// it found. `system` is asked only in the "system" mode.
std::optional<std::string> server_proxy_value(
    const NetworkProxyConfig& proxy, std::optional<SystemProxy> (*system)() = read_system_proxy);

}  // namespace mbl
