/*
 * Finds the public IPv4 and IPv6 addresses of this machine by asking fixed lists of echo services
 * in order, with one HTTP client whose timeout is the given limit. Each answer body is decoded and
 * trimmed. It must then parse as an address of the asked family, or the next service is asked.
 * When no IPv6 service gives an address, the machine's own global IPv6 address is used instead:
 * the route probe's first, then the first one among the adapters. Either field may stay empty, and
 * it becomes a JSON null.
 */
#include "network/public_addresses.h"

#include <arpa/inet.h>

#include <charconv>

#include "network/route_probe.h"
#include "utils/endpoints.h"
#include "utils/http/body_text.h"
#include "utils/white_space.h"

namespace mbl {
namespace {

// Asked in this order. first_answer takes an array of exactly five keys, so each list must keep
// five entries.
const EndpointKey kIpv4Echoes[] = {endpoints::kEchoIpv4_1, endpoints::kEchoIpv4_2,
                                   endpoints::kEchoIpv4_3, endpoints::kEchoIpv4_4,
                                   endpoints::kEchoIpv4_5};
const EndpointKey kIpv6Echoes[] = {endpoints::kEchoIpv6_1, endpoints::kEchoIpv6_2,
                                   endpoints::kEchoIpv6_3, endpoints::kEchoIpv6_4,
                                   endpoints::kEchoIpv6_5};

// Any body, whatever its status, decoded and trimmed; nothing on failure
// or for an empty text.
asio::awaitable<std::optional<std::string>> echo_text(const http::Client& client,
                                                       const std::string& url) {
  auto response = co_await client.get(url);
  if (!response) co_return std::nullopt;
  // The body is read with a limit of 64 << 10 = 65536 bytes. A failed read counts as no answer,
  // the same as a failed request.
  auto body = co_await response->read_all(64u << 10);
  if (!body) co_return std::nullopt;
  const auto text =
      std::string(trim_white_space(http::decode_body_text(*body, response->header("Content-Type"))));
  if (text.empty()) co_return std::nullopt;
  co_return text;
}

// Stops at the first service whose text `accept` turns into an address. A service with no answer,
// or with text that is refused, passes to the next one; after all five it gives nothing.
template <class Accept>
asio::awaitable<std::optional<std::string>> first_answer(const http::Client& client,
                                                         const EndpointKey (&services)[5],
                                                         Accept accept) {
  for (const auto& service : services) {
    const auto text = co_await echo_text(client, endpoint(service));
    if (!text) continue;
    if (auto address = accept(*text)) co_return address;
  }
  co_return std::nullopt;
}

// inet_pton returns 1 only for text that is a whole valid address of the family. The 16-byte
// buffer fits an IPv6 address, and an IPv4 one needs only 4.
bool parses_as(int family, const std::string& text) {
  unsigned char buffer[16];
  return ::inet_pton(family, text.c_str(), buffer) == 1;
}

}  // namespace

bool is_global_ipv6(std::string_view text) {
  if (text.starts_with("::1") || text.starts_with("fe80") || text.starts_with("fc") ||
      text.starts_with("fd"))
    return false;
  const auto group = text.substr(0, text.find(':'));
  if (group.empty() || group.size() > 4) return false;
  unsigned value = 0;
  // `end` must reach the end of the group, so a group such as "20zz" fails even though its first
  // digits parse.
  const auto [end, ec] = std::from_chars(group.data(), group.data() + group.size(), value, 16);
  return ec == std::errc() && end == group.data() + group.size() && value >= 0x2000 &&
         value <= 0x3FFF;
}

// A service that answers an error page is not taken for an address: the
// next one is asked.
std::optional<std::string> echo_ipv4_answer(std::string_view text) {
  // Copied so that inet_pton gets a null-terminated string.
  const std::string address(text);
  if (!parses_as(AF_INET, address)) return std::nullopt;
  return address;
}

std::optional<std::string> echo_ipv6_answer(std::string_view text) {
  std::string_view bare = text;
  // Strips one pair of brackets, so both "[2001:db8::1]" and "2001:db8::1" become "[2001:db8::1]".
  if (bare.starts_with('[') && bare.ends_with(']')) bare = bare.substr(1, bare.size() - 2);
  const std::string address(bare);
  if (!parses_as(AF_INET6, address)) return std::nullopt;
  return "[" + address + "]";
}

std::optional<std::string> first_global_ipv6(const std::vector<platform::AdapterAddress>& addresses) {
  for (const auto& address : addresses)
    if (address.family == platform::AddressFamily::ipv6 && is_global_ipv6(address.text))
      return "[" + address.text + "]";
  return std::nullopt;
}

std::optional<std::string> detect_ipv6_address() {
  // The probe's address is taken only when it is global. A link-local or unique-local answer falls
  // through to the adapter list.
  if (auto routed = local_ipv6_towards_resolver(); routed && is_global_ipv6(*routed))
    return "[" + *routed + "]";
  auto addresses = platform::list_adapter_addresses();
  if (!addresses) return std::nullopt;
  return first_global_ipv6(*addresses);
}

asio::awaitable<std::expected<PublicAddresses, std::string>> get_public_ip_addresses(
    std::chrono::milliseconds limit) {
  http::ClientOptions options;
  options.timeout = limit;
  auto client = http::Client::build(std::move(options));
  if (!client) co_return std::unexpected(client.error());
  PublicAddresses out;
  // The lists are asked one after the other and never in parallel. In the worst case that makes
  // ten requests, each allowed up to `limit`.
  out.ipv4 = co_await first_answer(*client, kIpv4Echoes, echo_ipv4_answer);
  out.ipv6 = co_await first_answer(*client, kIpv6Echoes, echo_ipv6_answer);
  // The local fallback is tried only for IPv6. A missing IPv4 address stays missing.
  if (!out.ipv6) out.ipv6 = detect_ipv6_address();
  co_return out;
}

Json to_json(const PublicAddresses& addresses) {
  auto optional = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return Json{{"ipv4", optional(addresses.ipv4)}, {"ipv6", optional(addresses.ipv6)}};
}

}  // namespace mbl
