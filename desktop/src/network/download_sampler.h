#pragma once
// How fast a release archive downloads: up to 4 MiB of its body are
// streamed into a temporary file, timed, and the file is removed a little
// later (at once after a failure).
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "lib/app.h"
#include "utils/http/client.h"

namespace mbl {

// The sample ends with the piece that reaches this many bytes.
inline constexpr std::uint64_t kSpeedSampleBytes = 4u << 20;

struct DownloadSample {
  std::uint64_t request_latency_ms = 0;
  double speed_mbps = 0;  // MiB per second
  std::uint64_t download_time_ms = 0;
  std::uint64_t downloaded_bytes = 0;
  std::filesystem::path file;  // removed about 2 seconds after the answer
};

// Fails with "请求失败: ", "HTTP <status>", "创建临时文件失败: ",
// "读取数据失败: ", "写入临时文件失败: " and the reason, or
// "下载失败：未接收到任何数据"; no temporary file is left after a failure.
asio::awaitable<std::expected<DownloadSample, std::string>> measure_download_speed(
    App& app, const http::Client& client, const std::string& url);

// Two places, e.g. 3.52 for 3.5249.
std::string two_decimals(double value);

}  // namespace mbl
