/*
 * Tries a single download source and logs each step in the run's language. A direct or mirror
 * source fetches its checksum list first, when it has one, then opens the archive with a GET. An
 * accelerated source races the GitHub address over the prefix list and carries no checksum. Every
 * failure is logged as a WARN before an empty failure is returned. Only a checksum list that lacks
 * the archive fills the integrity text, which the caller can prefer over a plain network failure.
 */
#include "installer/download_sources.h"

#include <fmt/format.h>

#include <optional>

#include "installer/checksum.h"
#include "installer/github_prefixes.h"
#include "utils/http/redact.h"
#include "utils/http/status.h"
#include "utils/log.h"

namespace mbl {
namespace {

// A SHASUMS256.txt is a few kilobytes; anything far larger is not one.
constexpr std::size_t kChecksumListLimit = 1u << 20;

// Paired Chinese and English forms of the INFO and integrity lines, filled with the source name,
// product or archive.
constexpr Text kTryingDirect{"尝试直连 {} 下载...", "Trying direct {} download..."};
constexpr Text kDirectAvailable{"直连 {} 可用", "Direct {} connection available"};
constexpr Text kTryingMirror{"尝试从{}下载 {}...", "Trying {} for {}..."};
constexpr Text kMirrorAvailable{"{}可用，开始下载", "{} available, downloading"};
constexpr Text kTryingAccelerated{"尝试使用加速地址下载...", "Trying accelerated download..."};
constexpr Text kUsingAccelerated{"使用加速节点: {}", "Using accelerated mirror: {}"};
constexpr Text kMissingChecksum{"完整性校验失败：{} 中没有 {} 的 SHA-256 校验值，未安装任何内容。",
                                "Integrity check failed: {} lists no SHA-256 checksum for {}. Nothing was installed."};
constexpr Text kChecksumMismatch{
    "完整性校验失败：下载的 {} 与其 SHA-256 校验值不符，未安装任何内容。",
    "Integrity check failed: the downloaded {} does not match its SHA-256 checksum. Nothing was installed."};

// A Latin name stands apart from the Chinese words around it; a Chinese
// one joins them.
bool latin(const DownloadSource& s) {
  // A first byte below 0x80 is ASCII, so a name like "Aliyun mirror" counts as Latin and gets
  // padding spaces: zh_before gives "Aliyun mirror ", zh_between " Aliyun mirror ". An empty name
  // is not Latin and adds no spaces.
  return !s.name_zh.empty() && static_cast<unsigned char>(s.name_zh.front()) < 0x80;
}

// The Chinese name before a following word.
std::string zh_before(const DownloadSource& s) { return latin(s) ? s.name_zh + " " : s.name_zh; }

// The Chinese name between two words.
std::string zh_between(const DownloadSource& s) { return latin(s) ? " " + zh_before(s) : s.name_zh; }

bool direct(const DownloadSource& s) { return s.kind == DownloadSource::Kind::direct; }

std::string trying_line(const DownloadSource& s, const SourceRun& run) {
  const bool en = run.lang == Lang::en;
  if (direct(s)) return say(kTryingDirect, run.lang, en ? s.name_en : s.name_zh);
  // Mirror lines also name the product, and in Chinese the source name sits mid-sentence, so
  // zh_between pads a Latin name on both sides.
  return say(kTryingMirror, run.lang, en ? s.name_en : zh_between(s), run.product);
}

std::string available_line(const DownloadSource& s, const SourceRun& run) {
  const bool en = run.lang == Lang::en;
  if (direct(s)) return say(kDirectAvailable, run.lang, en ? s.name_en : s.name_zh);
  // Here the mirror's name starts the Chinese sentence, so only a following space is needed.
  return say(kMirrorAvailable, run.lang, en ? s.name_en : zh_before(s));
}

// Chinese only, like the status line, followed by the error text.
std::string failed_line(const DownloadSource& s) {
  // An accelerated source is not named in this line. A mirror falls out of the switch to the
  // shared form below.
  switch (s.kind) {
    case DownloadSource::Kind::direct:
      return fmt::format("直连 {} 失败: ", s.name_zh);
    case DownloadSource::Kind::accelerated:
      return "加速地址下载失败: ";
    case DownloadSource::Kind::mirror:
      break;
  }
  return zh_before(s) + "下载失败: ";
}

std::string status_line(const DownloadSource& s) {
  // The status text of the response is appended to this prefix by fetch.
  return direct(s) ? fmt::format("直连 {} 返回状态: ", s.name_zh) : zh_before(s) + "返回状态: ";
}

// One GET with a success status, or nothing after its WARN line.
asio::awaitable<std::optional<http::Response>> fetch(const http::Client& client, const std::string& url,
                                                     const DownloadSource& source, const SourceRun& run) {
  // A transport error goes through log_source_failure. A non-success status is logged with the
  // status line instead. Both give nothing.
  auto response = co_await client.get(url);
  if (!response) {
    log_source_failure(source, run, response.error());
    co_return std::nullopt;
  }
  if (!http::is_success(response->status())) {
    LOG_WARN(run.log_target, "{}{}", status_line(source), http::status_text(response->status()));
    co_return std::nullopt;
  }
  // The body is not read here; the caller reads or streams it from the returned response.
  co_return std::move(*response);
}

using Attempt = std::expected<ChosenSource, SourceFailure>;

// The checksum the source's list gives for the archive.
asio::awaitable<std::expected<std::string, SourceFailure>> listed_checksum(const http::Client& client,
                                                                           const DownloadSource& source,
                                                                           const SourceRun& run) {
  auto list = co_await fetch(client, source.checksums_url, source, run);
  if (!list) co_return std::unexpected(SourceFailure{});
  // A failed read is logged and gives an empty failure, the same as a network error.
  auto body = co_await list->read_all(kChecksumListLimit);
  if (!body) {
    log_source_failure(source, run, body.error());
    co_return std::unexpected(SourceFailure{});
  }
  auto digest = checksum_for(*body, run.archive_name);
  // Only this case fills integrity, so a missing line can outrank a network failure in the final
  // message.
  if (!digest) {
    auto text = missing_checksum_text(run.lang, source.checksums_url, run.archive_name);
    log_source_failure(source, run, text);
    co_return std::unexpected(SourceFailure{std::move(text)});
  }
  co_return std::move(*digest);
}

// A fixed source: its checksum list first when it has one, then the archive.
asio::awaitable<Attempt> try_fixed(const http::Client& client, const DownloadSource& source,
                                   const SourceRun& run) {
  LOG_INFO(run.log_target, "{}", trying_line(source, run));
  std::string sha256;
  // An empty checksums_url leaves sha256 empty, and the installer then falls back to the pinned
  // checksum.
  if (!source.checksums_url.empty()) {
    auto digest = co_await listed_checksum(client, source, run);
    // A checksum-list failure returns before the archive is requested, so no archive is opened
    // without an expected digest.
    if (!digest) co_return std::unexpected(std::move(digest.error()));
    sha256 = std::move(*digest);
  }
  auto archive = co_await fetch(client, source.url, source, run);
  if (!archive) co_return std::unexpected(SourceFailure{});
  LOG_INFO(run.log_target, "{}", available_line(source, run));
  // The archive response is handed over still open, with its body unread.
  co_return ChosenSource{{source.url, std::move(*archive)}, std::move(sha256)};
}

// A GitHub address raced across the accelerator prefixes.
asio::awaitable<Attempt> try_accelerated(const http::Client& client, const DownloadSource& source,
                                         const SourceRun& run) {
  LOG_INFO(run.log_target, "{}", say(kTryingAccelerated, run.lang));
  // The prefix list is built again on each attempt, asking the accelerator-list service afresh.
  auto prefixes = co_await github_proxy_prefixes(run.github, run.network_mode);
  auto won = co_await select_download_url(client, source.url, std::move(prefixes));
  if (!won) {
    log_source_failure(source, run, won.error());
    co_return std::unexpected(SourceFailure{});
  }
  LOG_INFO(run.log_target, "{}", say(kUsingAccelerated, run.lang, http::redact_credentials(won->url)));
  // An accelerated source has no checksum list, so sha256 stays empty and the pinned checksum
  // applies.
  co_return ChosenSource{std::move(*won), {}};
}

}  // namespace

asio::awaitable<std::expected<ChosenSource, SourceFailure>> try_source(const http::Client& client,
                                                                       const DownloadSource& source,
                                                                       const SourceRun& run) {
  // Kind decides the path: an accelerated source goes to the race, a mirror or direct source to
  // the fixed attempt.
  if (source.kind == DownloadSource::Kind::accelerated) co_return co_await try_accelerated(client, source, run);
  co_return co_await try_fixed(client, source, run);
}

void log_source_failure(const DownloadSource& source, const SourceRun& run, std::string_view error) {
  // The error text also passes through credential redaction before it is logged.
  LOG_WARN(run.log_target, "{}{}", failed_line(source), http::redact_credentials(error));
}

std::string missing_checksum_text(Lang lang, std::string_view list_url, std::string_view archive) {
  // The list URL is redacted before it enters the user-facing text.
  return say(kMissingChecksum, lang, http::redact_credentials(list_url), archive);
}

std::string checksum_mismatch_text(Lang lang, std::string_view archive) {
  return say(kChecksumMismatch, lang, archive);
}

}  // namespace mbl
