#pragma once
// The local addresses on which the served MossBell can be reached from the
// local network: every adapter with a usable IPv4 or IPv6 address, marked
// when it looks virtual or is down, and one preferred address per family.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network_adapters.h"
#include "types/json.h"

namespace mbl {

struct InterfaceInfo {
  std::string name;
  std::optional<std::string> desc;
  std::optional<std::string> alias;
  bool is_up = true;
  bool is_virtual = false;
  std::vector<std::string> ipv4;
  std::vector<std::string> ipv6;  // each in square brackets
  bool operator==(const InterfaceInfo&) const = default;
};

struct LocalAddresses {
  std::vector<std::string> ipv4;  // at most one
  std::vector<std::string> ipv6;  // at most one, in square brackets
  std::vector<InterfaceInfo> interfaces;
  bool operator==(const LocalAddresses&) const = default;
};

// What the route probes found (IPv6 already in square brackets).
struct RouteProbes {
  std::optional<std::string> ipv4;
  std::optional<std::string> ipv6;
};

// A name or description (case ignored) that names a virtual, loopback,
// tunnel or container adapter.
bool is_virtual_adapter(std::optional<std::string_view> desc, std::string_view name);

// The answer from what the system told: adapters in the order their first
// address came, each usable address once; the details of an adapter land
// on the entry that holds its addresses, and adapters without a usable
// address are left out. The probes count only when no adapter is left.
LocalAddresses collect_local_addresses(const RouteProbes& probes,
                                       const std::vector<platform::AdapterAddress>& addresses,
                                       const std::vector<platform::AdapterDetails>& details);

// The command, over this machine. Never fails.
LocalAddresses get_local_ip_addresses();

Json to_json(const LocalAddresses& addresses);

}  // namespace mbl
