#pragma once
// The public addresses under which the internet sees this machine: asked
// of outside echo services one after another, IPv6 falling back to the
// machine's own global address.
#include <asio.hpp>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/network_adapters.h"
#include "types/json.h"
#include "utils/http/client.h"

namespace mbl {

// Whole-request limit of each echo request.
inline constexpr std::chrono::milliseconds kEchoRequestLimit{4'000};

struct PublicAddresses {
  std::optional<std::string> ipv4;
  std::optional<std::string> ipv6;  // in square brackets
  bool operator==(const PublicAddresses&) const = default;
};

// An address in 2000::/3 (global unicast), by its first group.
bool is_global_ipv6(std::string_view text);

// The answer of an echo service as an address of that family: IPv4 dotted
// quad as sent, IPv6 in square brackets; nothing for any other text.
std::optional<std::string> echo_ipv4_answer(std::string_view text);
std::optional<std::string> echo_ipv6_answer(std::string_view text);

// The first global IPv6 address among the adapters' addresses, bracketed.
std::optional<std::string> first_global_ipv6(const std::vector<platform::AdapterAddress>& addresses);

// The machine's own global IPv6 address: the route probe's, else any
// adapter's; in square brackets.
std::optional<std::string> detect_ipv6_address();

// The command; fails only when the HTTP client cannot be built.
asio::awaitable<std::expected<PublicAddresses, std::string>> get_public_ip_addresses(
    std::chrono::milliseconds limit = kEchoRequestLimit);

Json to_json(const PublicAddresses& addresses);

}  // namespace mbl
