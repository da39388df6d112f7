#pragma once
// The server port that every start frees before it launches the server:
// the launcher's own servers still holding it (left over from a crashed
// run, say) are ended; any other program keeps it, and the start stops.
#include <cstdint>
#include <expected>
#include <string>

#include "platform/scoped_override.h"
#include "types/app_config.h"
#include "utils/text.h"

namespace mbl {

inline constexpr std::uint16_t kServerPort = 11451;

// kServerPort, or the port a test put in the slot (tests that run side by
// side must not share one).
std::uint16_t server_port();
platform::OverrideSlot<std::uint16_t>& server_port_slot();

// A listening socket opens on "[::]" and then on "127.0.0.1". A wildcard
// IPv6 socket that cannot open for another reason than the port being taken
// (no IPv6 on this machine) does not count against the port.
bool server_port_is_free(std::uint16_t port);

// Blocking. A free port: nothing happens. A taken one: one WARN line; every
// holder that is a process of this user running the server.js of a known
// installation with Node.js is ended (logged with its id and name); after
// 500 ms the port is probed once more. Still taken: the "still in use" text.
std::expected<void, std::string> free_server_port(const AppConfig& settings, Lang lang);

}  // namespace mbl
