#pragma once
// One timed request through the proxy the user is about to save: to a
// large search engine's home page (any answer counts) or to GitHub's home
// page (only a success counts, and only when Git is there).
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "lib/app.h"

namespace mbl {

inline constexpr std::chrono::milliseconds kProxyTestLimit{8'000};
inline constexpr std::chrono::milliseconds kGithubConnectionLimit{10'000};

// Whole milliseconds until the answer's head; fails with "Invalid proxy: ",
// "Invalid system proxy: ", "Build client failed: " or "Connection failed: ".
asio::awaitable<std::expected<std::uint64_t, std::string>> test_network_proxy(
    std::string mode, std::string host, std::uint16_t port,
    std::chrono::milliseconds limit = kProxyTestLimit);

// The same for GitHub's home page; fails also with "Git not found",
// "连接失败: " and "HTTP <status>".
asio::awaitable<std::expected<std::uint64_t, std::string>> test_github_connection(
    App& app, std::string mode, std::string host, std::uint16_t port,
    std::chrono::milliseconds limit = kGithubConnectionLimit);

}  // namespace mbl
