/*
 * Turns the system's adapter address list and adapter details into the local addresses others can
 * reach. AdapterMap groups addresses by adapter name in first-seen order, dropping loopback and
 * link-local ones and keeping each duplicate once; the details are then merged into the same
 * entries. Adapters with no usable address are removed and the rest get their virtual mark. One
 * IPv4 and one IPv6 address are then taken from a preferred adapter, or from the route probes when
 * no adapter remains.
 */
#include "network/local_addresses.h"

#include <algorithm>
#include <map>

#include "network/route_probe.h"
#include "userdata/unicode_case.h"

namespace mbl {
namespace {

using platform::AddressFamily;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A repeated address keeps its first position and is not added again.
void append_once(std::vector<std::string>& list, std::string item) {
  if (!contains(list, item)) list.push_back(std::move(item));
}

// Loopback and link-local addresses reach nobody else on the network.
std::optional<std::string> usable_text(const platform::AdapterAddress& address) {
  const auto& text = address.text;
  if (address.family == AddressFamily::ipv4) {
    // Prefix tests on the text: "127." covers the IPv4 loopback block and "169.254" the IPv4
    // link-local block.
    if (text.starts_with("127.") || text.starts_with("169.254")) return std::nullopt;
    return text;
  }
  if (text.starts_with("::1") || text.starts_with("fe80")) return std::nullopt;
  // IPv6 text is stored wrapped in brackets; IPv4 stays bare.
  return "[" + text + "]";
}

// Adapters by name, in the order they were first met.
class AdapterMap {
 public:
  // index_ maps a name to its position in entries_, and try_emplace inserts only for a new name,
  // using the size before the push. The returned reference can be invalidated by the next call
  // that adds an adapter, because push_back may reallocate.
  InterfaceInfo& entry(const std::string& name) {
    auto [it, added] = index_.try_emplace(name, entries_.size());
    if (added) {
      InterfaceInfo fresh;
      fresh.name = name;
      entries_.push_back(std::move(fresh));
    }
    return entries_[it->second];
  }
  std::vector<InterfaceInfo>& entries() { return entries_; }

 private:
  std::map<std::string, std::size_t> index_;
  std::vector<InterfaceInfo> entries_;
};

void apply_details(InterfaceInfo& entry, const platform::AdapterDetails& details) {
  if (details.description) entry.desc = details.description;
  if (details.alias) entry.alias = details.alias;
  // up is always copied, but description and alias overwrite only when present, so a later details
  // record without them keeps the earlier text.
  entry.is_up = details.up;
  // The marks of a device of software alone are as good as its name.
  if (details.virtual_device) entry.is_virtual = true;
}

// A candidate must be up, not marked virtual, and have a lower-cased name that contains neither
// word.
bool is_candidate(const InterfaceInfo& adapter) {
  const auto name = unicode_lower(adapter.name);
  return adapter.is_up && !adapter.is_virtual && name.find("虚拟") == std::string::npos &&
         name.find("virtual") == std::string::npos;
}

// The first pass takes the first candidate with any IPv4 address and the second the first with
// IPv6; with no candidate the first adapter is used, so adapters must not be empty. Example: A is
// virtual with IPv4, B is up with IPv6 only, C is up with IPv4. C wins, and the preferred IPv6 is
// C's first one, empty if C has none, even though B has one.
const InterfaceInfo& preferred_adapter(const std::vector<InterfaceInfo>& adapters) {
  for (auto family : {&InterfaceInfo::ipv4, &InterfaceInfo::ipv6}) {
    const auto it = std::find_if(adapters.begin(), adapters.end(), [&](const InterfaceInfo& a) {
      return is_candidate(a) && !(a.*family).empty();
    });
    if (it != adapters.end()) return *it;
  }
  return adapters.front();
}

std::vector<std::string> first_of(const std::vector<std::string>& list) {
  return list.empty() ? std::vector<std::string>{} : std::vector<std::string>{list.front()};
}

std::vector<std::string> one_or_none(const std::optional<std::string>& value) {
  return value ? std::vector<std::string>{*value} : std::vector<std::string>{};
}

}  // namespace

bool is_virtual_adapter(std::optional<std::string_view> desc, std::string_view name) {
  static constexpr std::string_view kWords[] = {
      "virtual", "vmware", "hyper-v", "loopback", "vnic",   "vpn",
      "packet",  "adapter for loopback", "docker", "wintap", "tap-", "pnet"};
  const auto lower_desc = unicode_lower(desc.value_or(""));
  const auto lower_name = unicode_lower(name);
  return std::any_of(std::begin(kWords), std::end(kWords), [&](std::string_view word) {
    return lower_desc.find(word) != std::string::npos || lower_name.find(word) != std::string::npos;
  });
}

LocalAddresses collect_local_addresses(const RouteProbes& probes,
                                       const std::vector<platform::AdapterAddress>& addresses,
                                       const std::vector<platform::AdapterDetails>& details) {
  AdapterMap map;
  for (const auto& address : addresses) {
    auto& entry = map.entry(address.adapter);
    if (auto text = usable_text(address))
      append_once(address.family == AddressFamily::ipv4 ? entry.ipv4 : entry.ipv6, std::move(*text));
  }
  // Details are merged after addresses, so an adapter known only from details gets an entry that
  // the filter below drops.
  for (const auto& adapter : details) apply_details(map.entry(adapter.name), adapter);

  LocalAddresses out;
  for (auto& entry : map.entries()) {
    if (entry.ipv4.empty() && entry.ipv6.empty()) continue;
    // A mark already set from the details is kept; the word test on description and name can only
    // add one.
    entry.is_virtual = entry.is_virtual || is_virtual_adapter(entry.desc, entry.name);
    out.interfaces.push_back(std::move(entry));
  }
  // The probes are used only when no adapter kept a usable address.
  if (out.interfaces.empty()) {
    out.ipv4 = one_or_none(probes.ipv4);
    out.ipv6 = one_or_none(probes.ipv6);
  } else {
    const auto& chosen = preferred_adapter(out.interfaces);
    out.ipv4 = first_of(chosen.ipv4);
    out.ipv6 = first_of(chosen.ipv6);
  }
  return out;
}

LocalAddresses get_local_ip_addresses() {
  const RouteProbes probes{probe_ipv4_route(), probe_ipv6_route()};
  auto addresses = platform::list_adapter_addresses();
  // A failed address listing counts as an empty one, so the probes decide and the call still
  // returns.
  return collect_local_addresses(probes, addresses ? *addresses : std::vector<platform::AdapterAddress>{},
                                 platform::list_adapter_details());
}

Json to_json(const LocalAddresses& addresses) {
  Json interfaces = Json::array();
  for (const auto& a : addresses.interfaces) {
    interfaces.push_back(Json{{"name", a.name},
                              {"desc", a.desc ? Json(*a.desc) : Json(nullptr)},
                              {"alias", a.alias ? Json(*a.alias) : Json(nullptr)},
                              {"is_up", a.is_up},
                              {"is_virtual", a.is_virtual},
                              {"ipv4", a.ipv4},
                              {"ipv6", a.ipv6}});
  }
  return Json{{"ipv4", addresses.ipv4}, {"ipv6", addresses.ipv6}, {"interfaces", interfaces}};
}

}  // namespace mbl
