/*
 * Lists network adapters in two ways. Addresses come from getifaddrs, wrapped in InterfaceList so
 * the list is freed on every path; each IPv4 or IPv6 entry is turned to text. Details start from
 * the adapter folders under /sys/class/net. Each folder is joined by name with the getifaddrs
 * flags, the driver link under device, the ifalias file and a matching folder under
 * /sys/devices/virtual/net.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/network_adapters.h"

namespace mbl::platform {
namespace {

namespace fs = std::filesystem;

const fs::path kAdapters = "/sys/class/net";
const fs::path kVirtualDevices = "/sys/devices/virtual/net";

// The list of getifaddrs, released in every case.
class InterfaceList {
 public:
  InterfaceList() { ok_ = ::getifaddrs(&head_) == 0; }
  ~InterfaceList() {
    if (head_) ::freeifaddrs(head_);
  }
  InterfaceList(const InterfaceList&) = delete;
  InterfaceList& operator=(const InterfaceList&) = delete;

  bool ok() const { return ok_; }
  const ifaddrs* head() const { return head_; }

 private:
  ifaddrs* head_ = nullptr;
  bool ok_ = false;
};

std::optional<AdapterAddress> address_of(const ifaddrs& entry) {
  if (!entry.ifa_addr || !entry.ifa_name) return std::nullopt;
  // INET6_ADDRSTRLEN is long enough for either family's text, so one buffer serves both.
  char text[INET6_ADDRSTRLEN] = {};
  if (entry.ifa_addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return std::nullopt;
    return AdapterAddress{entry.ifa_name, AddressFamily::ipv4, text};
  }
  if (entry.ifa_addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return std::nullopt;
    return AdapterAddress{entry.ifa_name, AddressFamily::ipv6, text};
  }
  // Other families, such as the link-layer entry every adapter has, give nothing, so only IP
  // addresses are listed.
  return std::nullopt;
}

// The first line of a small file of the adapter's folder, when it has text.
std::optional<std::string> first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

std::optional<std::string> driver_of(const fs::path& adapter) {
  std::error_code ec;
  const auto driver = fs::read_symlink(adapter / "device" / "driver", ec);
  // The driver is the last part of the link, e.g. .../drivers/xyz gives xyz. Without a device
  // link, as for a software device, it is nullopt.
  if (ec || driver.filename().empty()) return std::nullopt;
  return driver.filename().string();
}

bool is_virtual_device(const std::string& name) {
  std::error_code ec;
  // A folder of the same name under the virtual tree marks a software device; an error counts as
  // not virtual.
  return fs::exists(kVirtualDevices / name, ec);
}

// The flags the system reports per adapter name (every adapter has an
// entry of its own link layer, so adapters without addresses are there too).
std::map<std::string, unsigned> adapter_flags() {
  std::map<std::string, unsigned> flags;
  InterfaceList list;
  if (!list.ok()) return flags;
  for (const ifaddrs* p = list.head(); p; p = p->ifa_next)
    if (p->ifa_name) flags[p->ifa_name] |= p->ifa_flags;
  return flags;
}

}  // namespace

std::expected<std::vector<AdapterAddress>, std::string> list_adapter_addresses() {
  InterfaceList list;
  if (!list.ok()) return std::unexpected(std::system_category().message(errno));
  std::vector<AdapterAddress> out;
  for (const ifaddrs* p = list.head(); p; p = p->ifa_next)
    if (auto address = address_of(*p)) out.push_back(std::move(*address));
  return out;
}

std::vector<AdapterDetails> list_adapter_details() {
  const auto flags = adapter_flags();
  std::vector<AdapterDetails> out;
  std::error_code ec;
  // A failure to open or advance the /sys listing ends the loop, and what was gathered so far is
  // returned.
  for (fs::directory_iterator it(kAdapters, ec), end; !ec && it != end; it.increment(ec)) {
    AdapterDetails details;
    details.name = it->path().filename().string();
    details.description = driver_of(it->path());
    details.alias = first_line(it->path() / "ifalias");
    const auto found = flags.find(details.name);
    // An adapter missing from the flags, as when getifaddrs failed, gets 0 and so counts as down.
    const unsigned f = found == flags.end() ? 0u : found->second;
    details.up = (f & IFF_UP) && (f & IFF_RUNNING);
    details.virtual_device = is_virtual_device(details.name);
    out.push_back(std::move(details));
  }
  return out;
}

}  // namespace mbl::platform
