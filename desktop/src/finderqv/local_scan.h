#pragma once
// The disk scan for MossBell installations made by other means. The start
// answers at once; the walk runs on the blocking pool and reports through
// the scan events, always ending with one final progress event.
#include <asio.hpp>

#include <expected>
#include <string>

#include "finderqv/scan_state.h"
#include "lib/app.h"

namespace mbl {

// "Scan already running" while one runs.
asio::awaitable<std::expected<void, std::string>> scan_local_mossbell(App& app, ScanState& state);
asio::awaitable<void> cancel_scan_local_mossbell(ScanState& state);

// "MM:SS" of a tick count; minutes do not roll over into hours.
std::string scan_timer_text(std::uint64_t ticks);

}  // namespace mbl
