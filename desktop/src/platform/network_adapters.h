#pragma once
// The machine's network adapters and their unicast addresses, as the
// system lists them.
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace mbl::platform {

enum class AddressFamily { ipv4, ipv6 };

// One unicast address of an adapter, in the system's text form (IPv6
// without a zone).
struct AdapterAddress {
  std::string adapter;
  AddressFamily family = AddressFamily::ipv4;
  std::string text;
  bool operator==(const AdapterAddress&) const = default;
};

// Every IPv4 and IPv6 address of every adapter, in the system's order.
std::expected<std::vector<AdapterAddress>, std::string> list_adapter_addresses();

// One adapter as the system describes it.
struct AdapterDetails {
  std::string name;
  // The kernel driver of its device; none for a device of software alone.
  std::optional<std::string> description;
  // The alias an administrator gave it, when there is one.
  std::optional<std::string> alias;
  // Switched on and with a working link.
  bool up = false;
  // A device of software alone (a bridge, a tunnel, a container's link,
  // the loopback), not of a network card.
  bool virtual_device = false;
  bool operator==(const AdapterDetails&) const = default;
};

// Every adapter the system knows, addresses or not; empty when it cannot
// tell.
std::vector<AdapterDetails> list_adapter_details();

}  // namespace mbl::platform
