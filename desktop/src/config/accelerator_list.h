#pragma once
// The GitHub-accelerator prefixes the user can choose from, each with its
// latency: the list service's answer, or the built-in fallback table
// measured here. The built-in default prefix is always in the answer.
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "types/release.h"
#include "utils/http/client.h"

namespace mbl {

// The latency that stands for "not reachable".
inline constexpr std::uint32_t kUnreachableLatency = 9999;

// Whole-request limit of the command's client.
inline constexpr std::chrono::milliseconds kAcceleratorListLimit{10'000};

// The five prefixes measured when the service cannot be used, in the
// order of measurement and tie-break; the built-in default comes first.
std::vector<std::string> fallback_accelerator_prefixes();

// Milliseconds until a response head arrives through `prefix` for GitHub's
// web site root, whatever its status; kUnreachableLatency without one.
asio::awaitable<std::uint32_t> measure_prefix_latency(const http::Client& client,
                                                      const std::string& prefix);

// The fallback table, each prefix measured in turn, sorted by latency.
asio::awaitable<std::vector<ProxyItem>> build_fallback_proxy_list(const http::Client& client);

// The command: fails only when the HTTP client cannot be built.
asio::awaitable<std::expected<std::vector<ProxyItem>, std::string>> fetch_github_proxies(
    std::chrono::milliseconds limit = kAcceleratorListLimit);

}  // namespace mbl
