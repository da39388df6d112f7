#pragma once
// How well the served MossBell can be reached from the internet: the
// outside TCP-ping page checks the public IPv4 and IPv6 address in turn,
// each in a headless browser of its own. Without a browser the answer is
// only the two page addresses, for the user to open.
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "network/tcping_runner.h"
#include "platform/scoped_override.h"
#include "types/json.h"

namespace mbl {

// What the TCP-ping page is asked to check: "host:port", an IPv6 host in
// square brackets.
struct AvailabilityTargets {
  std::optional<std::string> ipv4;
  std::optional<std::string> ipv6;
  bool operator==(const AvailabilityTargets&) const = default;
};

// The targets of the hosts given. A host that is not an address of its
// family is refused, since it becomes part of the page's address; an IPv6
// host may come with or without its brackets.
std::expected<AvailabilityTargets, std::string> availability_targets(
    const std::optional<std::string>& ipv4_host, const std::optional<std::string>& ipv6_host,
    std::uint16_t port);

// timeout / total, and 1 for a family without any node.
double timeout_rate(const TcpingCounts& counts);

// "ipv4", "ipv6" or nothing, by which hosts were given and how their runs
// went.
std::optional<std::string> preferred_family(bool ipv4_given, bool ipv6_given,
                                            const TcpingCounts& ipv4, const TcpingCounts& ipv6);

// Where the browser is looked for: fixed paths first, then names on the
// search path.
struct BrowserSearch {
  std::vector<std::filesystem::path> paths;
  std::vector<std::string> names;
};
BrowserSearch default_browser_search();
platform::OverrideSlot<BrowserSearch>& browser_search_slot();

// Tests choose where the browser is looked for while the object lives.
class ScopedBrowserSearch : platform::ScopedOverride<BrowserSearch> {
 public:
  explicit ScopedBrowserSearch(BrowserSearch search)
      : ScopedOverride(browser_search_slot(), std::move(search)) {}
};

// The first executable browser of the search, or nothing.
std::optional<std::filesystem::path> find_chrome_executable();

// The command. Fails only for a host that is not an address.
asio::awaitable<std::expected<Json, std::string>> check_network_availability(
    App& app, std::optional<std::string> ipv4_host, std::optional<std::string> ipv6_host,
    std::uint16_t port, TcpingTiming timing = {});

}  // namespace mbl
