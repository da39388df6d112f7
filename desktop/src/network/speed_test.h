#pragma once
// How fast the launcher's own release archive downloads, straight from
// GitHub or through one accelerator prefix.
#include <asio.hpp>

#include <chrono>
#include <expected>
#include <string>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

inline constexpr std::chrono::milliseconds kSpeedTestLimit{60'000};

// {request_latency, speed_mbps, download_time_ms, downloaded_bytes, error};
// every failure fails the command with the sampler's text.
asio::awaitable<std::expected<Json, std::string>> test_download_speed(
    App& app, std::string mode, std::string host, std::chrono::milliseconds limit = kSpeedTestLimit);

}  // namespace mbl
