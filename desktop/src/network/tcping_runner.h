#pragma once
// One run of the reachability check for one address family: the outside
// TCP-ping page for a target is opened in a headless browser, its check is
// started, and its two counters are read until they are final or the wait
// is over.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

enum class IpFamily { ipv4, ipv6 };

// "IPv4" or "IPv6".
std::string_view family_label(IpFamily family);

// The page that checks `target` ("host:port", an IPv6 host in brackets),
// appended unchanged.
std::string tcping_page_address(const std::string& target, IpFamily family);

struct TcpingTiming {
  // After the page has loaded, before its check is started.
  std::chrono::milliseconds settle{3'000};
  std::chrono::milliseconds poll{1'000};
  // From the first poll on; the wait ends on the first poll past it.
  std::chrono::milliseconds wait{10'000};
  // The whole run of the browser; past it the browser is ended.
  std::chrono::milliseconds browser_limit{60'000};
};

struct TcpingCounts {
  std::uint32_t total = 0;
  std::uint32_t timeout = 0;
  bool operator==(const TcpingCounts&) const = default;
};

// A counter as the page's script gave it: a number clamped to the range of
// a 32-bit count and truncated; anything else is 0.
std::uint32_t read_counter(const Json& value);

// Sends itdog-check-progress {phase, proto}; a failure to send is ignored.
void emit_itdog_progress(App& app, std::string_view phase, IpFamily family);

// Blocks for the whole run; every failure answers {0, 0} with a warning.
TcpingCounts run_itdog_check(const std::filesystem::path& browser, const std::string& target,
                             IpFamily family, App& app, const TcpingTiming& timing = {});

}  // namespace mbl
