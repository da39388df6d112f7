/*
 * Picks the source of a runtime archive by trying the sources in list order with one shared
 * client. A mirror or direct source first reads its checksum list, if it has one, and takes the
 * archive's digest from it; then it requests the archive. An accelerated source races its URL
 * across the GitHub proxy prefixes. A source that does not answer logs a warning and the next one
 * is tried. A checksum list with no line for the archive stops the whole choice with an error. Log
 * lines name each source in English or Chinese.
 */
#include "node/download_sources.h"

#include <fmt/format.h>

#include "node/checksum.h"
#include "utils/http/redact.h"
#include "utils/http/status.h"
#include "utils/log.h"

namespace mbl {
namespace {

// A SHASUMS256.txt is a few kilobytes; anything far larger is not one.
constexpr std::size_t kChecksumListLimit = 1u << 20;

// The four log lines of one source. `failed` and `status` stay Chinese whichever language is
// chosen.
struct Lines {
  std::string trying;
  std::string available;
  std::string failed;  // Chinese only, followed by the error text
  std::string status;  // Chinese only, followed by the status
};

// Example: a name_zh of "npmmirror" starts with a byte below 0x80, so it gives "尝试从 npmmirror 下载
// Node.js...". A name_zh of "阿里云镜像" gives "尝试从阿里云镜像下载 Node.js...". An empty name_zh counts as not
// Latin.
Lines lines_for(const DownloadSource& s, const SourceRun& run) {
  const bool en = run.english;
  if (s.kind == DownloadSource::Kind::direct) {
    return {en ? fmt::format("Trying direct {} download...", s.name_en)
               : fmt::format("尝试直连 {} 下载...", s.name_zh),
            en ? fmt::format("Direct {} connection available", s.name_en)
               : fmt::format("直连 {} 可用", s.name_zh),
            fmt::format("直连 {} 失败: ", s.name_zh), fmt::format("直连 {} 返回状态: ", s.name_zh)};
  }
  // A Latin name stands apart from the Chinese words around it; a Chinese
  // one joins them.
  const bool latin = !s.name_zh.empty() && static_cast<unsigned char>(s.name_zh.front()) < 0x80;
  const std::string zh = latin ? s.name_zh + " " : s.name_zh;
  return {en ? fmt::format("Trying {} for {}...", s.name_en, run.product)
             : fmt::format("尝试从{}{}下载 {}...", latin ? " " : "", zh, run.product),
          en ? fmt::format("{} available, downloading", s.name_en) : zh + "可用，开始下载",
          zh + "下载失败: ", zh + "返回状态: "};
}

// One GET with a success status, or nothing after its WARN line.
asio::awaitable<std::optional<http::Response>> fetch(const http::Client& client, const std::string& url,
                                                     const Lines& lines, std::string_view target) {
  // Transport errors are logged with their credentials redacted, and non-success statuses by their
  // status text. A good response is handed back with its body unread.
  auto response = co_await client.get(url);
  if (!response) {
    LOG_WARN(target, "{}{}", lines.failed, http::redact_credentials(response.error()));
    co_return std::nullopt;
  }
  if (!http::is_success(response->status())) {
    LOG_WARN(target, "{}{}", lines.status, http::status_text(response->status()));
    co_return std::nullopt;
  }
  co_return std::move(*response);
}

using Attempt = std::expected<std::optional<ChosenSource>, std::string>;

// A fixed source: its checksum list first when it has one, then the archive.
asio::awaitable<Attempt> try_fixed(const http::Client& client, const DownloadSource& source,
                                   const SourceRun& run) {
  const auto lines = lines_for(source, run);
  LOG_INFO(run.log_target, "{}", lines.trying);
  // This stays empty when the source has no checksum list.
  std::string sha256;
  if (!source.checksums_url.empty()) {
    auto list = co_await fetch(client, source.checksums_url, lines, run.log_target);
    // When the list cannot be fetched, the archive of this source is never requested and the next
    // source is tried.
    if (!list) co_return std::nullopt;
    // The read is limited to 1u << 20 = 1048576 bytes.
    auto body = co_await list->read_all(kChecksumListLimit);
    if (!body) {
      LOG_WARN(run.log_target, "{}{}", lines.failed, http::redact_credentials(body.error()));
      co_return std::nullopt;
    }
    // A list without the archive's line is an error, not a skip, so no later source is tried.
    auto digest = checksum_for(*body, run.archive_name);
    if (!digest)
      co_return std::unexpected(missing_checksum_text(run.english, source.checksums_url, run.archive_name));
    sha256 = std::move(*digest);
  }
  auto archive = co_await fetch(client, source.url, lines, run.log_target);
  if (!archive) co_return std::nullopt;
  LOG_INFO(run.log_target, "{}", lines.available);
  // The archive response goes back unread, together with the digest from the list or an empty one.
  co_return ChosenSource{{source.url, std::move(*archive)}, std::move(sha256)};
}

// A GitHub address raced across the accelerator prefixes.
asio::awaitable<Attempt> try_accelerated(const http::Client& client, const DownloadSource& source,
                                         const SourceRun& run) {
  LOG_INFO(run.log_target, "{}", run.english ? "Trying accelerated download..." : "尝试使用加速地址下载...");
  // The prefix list is built from the GitHub proxy settings and the network mode.
  auto prefixes = co_await github_proxy_prefixes(run.github, run.network_mode);
  auto won = co_await select_download_url(client, source.url, std::move(prefixes));
  if (!won) {
    // This warning has only its Chinese wording.
    LOG_WARN(run.log_target, "加速地址下载失败: {}", http::redact_credentials(won.error()));
    co_return std::nullopt;
  }
  const auto shown = http::redact_credentials(won->url);
  if (run.english)
    LOG_INFO(run.log_target, "Using accelerated mirror: {}", shown);
  else
    LOG_INFO(run.log_target, "使用加速节点: {}", shown);
  // An accelerated download never carries a listed checksum, so its sha256 stays empty.
  co_return ChosenSource{std::move(*won), {}};
}

}  // namespace

asio::awaitable<std::expected<std::optional<ChosenSource>, std::string>> choose_source(
    const http::Client& client, const std::vector<DownloadSource>& sources, const SourceRun& run) {
  for (const auto& source : sources) {
    Attempt attempt;
    if (source.kind == DownloadSource::Kind::accelerated)
      attempt = co_await try_accelerated(client, source, run);
    else
      attempt = co_await try_fixed(client, source, run);
    // An error or a chosen source ends the loop. Only an empty success moves on to the next
    // source.
    if (!attempt || *attempt) co_return attempt;
  }
  // When no source answers, the result is an empty success, not an error.
  co_return std::optional<ChosenSource>{};
}

// The list URL is shown with its credentials redacted.
std::string missing_checksum_text(bool english, std::string_view list_url, std::string_view archive) {
  const auto shown = http::redact_credentials(list_url);
  return english ? fmt::format("Integrity check failed: {} lists no SHA-256 checksum for {}. Nothing was installed.",
                               shown, archive)
                 : fmt::format("完整性校验失败：{} 中没有 {} 的 SHA-256 校验值，未安装任何内容。", shown, archive);
}

std::string checksum_mismatch_text(bool english, std::string_view archive) {
  return english ? fmt::format("Integrity check failed: the downloaded {} does not match its SHA-256 checksum. "
                               "Nothing was installed.",
                               archive)
                 : fmt::format("完整性校验失败：下载的 {} 与其 SHA-256 校验值不符，未安装任何内容。", archive);
}

}  // namespace mbl
