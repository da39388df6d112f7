/*
 * Measures download speed from the start of a response body. measure_download_speed times the
 * request up to its response, opens a sample file by path through SampleFile, and streams the body
 * into it with stream_sample. The stream stops once the size limit is passed or the body ends. A
 * successful sample keeps its file and hands it to remove_later. On every failure path the
 * SampleFile destructor removes the file instead.
 */
#include "network/download_sampler.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "platform/clock.h"
#include "utils/download.h"
#include "utils/log.h"
#include "utils/http/status.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRemovalDelay = 2s;
constexpr auto kPieceWait = 1s;

std::uint64_t whole_ms(Clock::duration d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The seconds are clamped to 0 for a clock before the epoch, and the process id keeps two launcher
// processes from sharing a name.
std::string sample_name() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      platform::wall_now().time_since_epoch()).count();
  return fmt::format("spd_{}_{}.tmp", seconds < 0 ? 0 : seconds, ::getpid());
}

// The open file of the sample; removed unless the sample is kept.
class SampleFile {
 public:
  explicit SampleFile(fs::path path) : path_(std::move(path)) {
    // Without O_CREAT the file must already exist, and O_NOFOLLOW makes the open fail if the
    // path's last part is a symbolic link.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) error_ = std::system_category().message(errno);
  }
  ~SampleFile() {
    close();
    if (!kept_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  SampleFile(const SampleFile&) = delete;
  SampleFile& operator=(const SampleFile&) = delete;

  const std::string& open_error() const { return error_; }
  // Writes are partial as often as the system chooses, so the loop continues from the rest; an
  // interrupted write is retried.
  std::expected<void, std::string> write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(std::system_category().message(errno));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const fs::path& keep() {
    kept_ = true;
    return path_;
  }

 private:
  fs::path path_;
  int fd_ = -1;
  std::string error_;
  bool kept_ = false;
};

// Reads pieces into the file until the sample is big enough or the body
// ends. The pieces are written where they arrive: a few MiB to a local file
// keep a worker no longer than reading them did.
asio::awaitable<std::expected<std::uint64_t, std::string>> stream_sample(http::Response& response,
                                                                         SampleFile& file) {
  std::uint64_t bytes = 0;
  // The limit is checked only between pieces, so the sample can pass kSpeedSampleBytes by up to
  // one piece.
  while (bytes < kSpeedSampleBytes) {
    auto piece = co_await response.read(kPieceWait);
    if (!piece) co_return std::unexpected("读取数据失败: " + piece.error());
    if (piece->kind == http::BodyPiece::Kind::end) break;
    // An idle piece is a wait that ended without data; it writes nothing and waits again.
    if (piece->kind == http::BodyPiece::Kind::idle) continue;
    if (auto written = file.write(piece->bytes); !written)
      co_return std::unexpected("写入临时文件失败: " + written.error());
    bytes += piece->bytes.size();
  }
  co_return bytes;
}

// The path is owned by the coroutine, since it outlives the sample's caller on the runtime.
asio::awaitable<void> remove_later(fs::path file) {
  asio::steady_timer timer(co_await asio::this_coro::executor, kRemovalDelay);
  co_await timer.async_wait(asio::use_awaitable);
  std::error_code ignored;
  fs::remove(file, ignored);
  LOG_DEBUG(log::kConfig, "已删除下载测速临时文件: {}", file.string());
}

}  // namespace

std::string two_decimals(double value) { return fmt::format("{:.2f}", value); }

asio::awaitable<std::expected<DownloadSample, std::string>> measure_download_speed(
    App& app, const http::Client& client, const std::string& url) {
  const auto requested = Clock::now();
  auto response = co_await client.get(url);
  if (!response) co_return std::unexpected("请求失败: " + response.error());
  DownloadSample sample;
  // The latency covers the request up to the response, before any of the body is read.
  sample.request_latency_ms = whole_ms(Clock::now() - requested);
  if (!http::is_success(response->status()))
    co_return std::unexpected(fmt::format("HTTP {}", response->status()));

  // A fresh file of our own (mkstemp) rather than a guessable name that
  // someone could have placed a link at.
  auto path = new_archive_path(sample_name());
  if (!path) co_return std::unexpected("创建临时文件失败: " + path.error());
  SampleFile file(*path);
  if (!file.open_error().empty()) co_return std::unexpected("创建临时文件失败: " + file.open_error());

  const auto started = Clock::now();
  auto bytes = co_await stream_sample(*response, file);
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  // Closed before the zero check and the timing, so the file is complete and no descriptor stays
  // open while the file waits to be removed.
  file.close();
  if (*bytes == 0) co_return std::unexpected("下载失败：未接收到任何数据");
  const auto elapsed = Clock::now() - started;
  // The time has a floor of 1 ms, so a very fast sample does not divide by zero. For example,
  // 4,194,304 bytes in 0.5 s give 8.00 MiB/s.
  const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 0.001);
  sample.download_time_ms = whole_ms(elapsed);
  sample.downloaded_bytes = *bytes;
  sample.speed_mbps = static_cast<double>(*bytes) / 1048576.0 / seconds;
  LOG_INFO(log::kConfig, "下载速度测试完成：{} MB/s，下载 {} bytes，耗时 {} ms",
           two_decimals(sample.speed_mbps), sample.downloaded_bytes, sample.download_time_ms);
  // keep() stops the destructor from removing the file; remove_later deletes it after
  // kRemovalDelay instead.
  sample.file = file.keep();
  app.runtime().spawn(remove_later(sample.file));
  co_return sample;
}

}  // namespace mbl
