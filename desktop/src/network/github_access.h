#pragma once
// The GitHub access test: a raw file, the repository, the home page, the
// API and a download, each checked in turn and told by one result. Through
// an accelerator prefix ("accelerate") every check goes through the prefix
// and the repository is asked of Git; otherwise the checks go straight to
// GitHub, through the proxy the mode names.
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/app.h"
#include "network/github_checks.h"

namespace mbl {

struct GithubTestLimits {
  // Whole request of each check, the download of the direct speed check too.
  std::chrono::milliseconds request{10'000};
  // The accelerated speed check's download.
  std::chrono::milliseconds download{60'000};
  // Git's repository check; past it Git's group is ended.
  std::chrono::milliseconds git{120'000};
  // Before a retry: this times the attempts made so far.
  std::chrono::milliseconds retry_step{500};
};

// How an accelerator's answer counts: ok, and a remark for an accelerator
// that works but will not serve this resource.
std::pair<bool, std::optional<std::string>> classify_accelerated_status(long status,
                                                                        std::string_view body);

// The speed remark of the accelerated check: 速度太慢 below 1 MB/s, then
// 速度正常, 速度很快 from 4 and 速度极快 from 10, with the speed.
std::string accelerated_speed_remark(double speed_mbps);

// The accelerated mode: fails with "Git not found", an invalid prefix or a
// client that cannot be built.
asio::awaitable<std::expected<std::vector<GithubTestResult>, std::string>> run_github_access_tests(
    App& app, std::string prefix, GithubTestLimits limits = {});

// The command.
asio::awaitable<std::expected<Json, std::string>> test_github_multi(App& app, std::string mode,
                                                                    std::string host,
                                                                    std::uint16_t port,
                                                                    bool include_api,
                                                                    GithubTestLimits limits = {});

}  // namespace mbl
