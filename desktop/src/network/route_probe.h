#pragma once
// Which local address the system would send from: a UDP socket connected
// to a public resolver (a UDP connect sends nothing; the system only picks
// the outgoing interface) tells its own address.
#include <optional>
#include <string>

namespace mbl {

// The local IPv4 address towards the resolver; nothing for a loopback
// address or on any failure.
std::optional<std::string> probe_ipv4_route();

// The local IPv6 address towards the resolver, in square brackets; nothing
// for ::1, a link-local address, or on any failure.
std::optional<std::string> probe_ipv6_route();

// The bare local IPv6 address towards the resolver, whatever it is.
std::optional<std::string> local_ipv6_towards_resolver();

}  // namespace mbl
