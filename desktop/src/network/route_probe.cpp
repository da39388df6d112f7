/*
 * Finds the local address the system would send from towards a public resolver, for IPv4 and for
 * IPv6. It connects a UDP socket to the resolver and reads the socket's own endpoint, and then
 * drops loopback and link-local results.
 */
#include "network/route_probe.h"

#include <asio.hpp>

#include "utils/endpoints.h"

namespace mbl {
namespace {

// Port 80 of the resolver: any port would do, nothing is sent.
constexpr unsigned short kProbePort = 80;

std::optional<std::string> local_address_towards(const std::string& resolver, bool v6) {
  asio::io_context io;
  asio::error_code ec;
  const auto remote = asio::ip::make_address(resolver, ec);
  // The resolver text must parse and be of the asked family; otherwise nothing is probed.
  if (ec || remote.is_v6() != v6) return std::nullopt;
  asio::ip::udp::socket socket(io);
  const auto any = v6 ? asio::ip::udp::endpoint(asio::ip::address_v6::any(), 0)
                      : asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0);
  socket.open(any.protocol(), ec);
  // The socket is bound to the any-address with port 0 before connect lets the system pick the
  // interface. The first failing step skips the rest and gives nothing.
  if (!ec) socket.bind(any, ec);
  if (!ec) socket.connect(asio::ip::udp::endpoint(remote, kProbePort), ec);
  if (ec) return std::nullopt;
  const auto local = socket.local_endpoint(ec);
  if (ec) return std::nullopt;
  return local.address().to_string();
}

}  // namespace

std::optional<std::string> probe_ipv4_route() {
  auto address = local_address_towards(endpoint(endpoints::kProbeResolverIpv4), false);
  // Any address starting with "127." is loopback and is refused.
  if (!address || address->starts_with("127.")) return std::nullopt;
  return address;
}

std::optional<std::string> local_ipv6_towards_resolver() {
  return local_address_towards(endpoint(endpoints::kProbeResolverIpv6), true);
}

std::optional<std::string> probe_ipv6_route() {
  auto address = local_ipv6_towards_resolver();
  if (!address || address->starts_with("::1") || address->starts_with("fe80")) return std::nullopt;
  return "[" + *address + "]";
}

}  // namespace mbl
