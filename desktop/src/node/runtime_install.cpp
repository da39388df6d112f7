/*
 * Carries out a RuntimeInstall. It builds one HTTP client, lets choose_source pick a source,
 * streams the download into a fresh archive file and checks its SHA-256 on a blocking thread
 * against the source's checksum or the pinned one. It then hands the archive to replace_runtime.
 * Progress events mark the start, the extraction and the end, and any step that fails ends the
 * install with its error text. The ArchiveFile holder deletes the archive on every path after it
 * is created.
 */
#include "node/runtime_install.h"

#include "node/checksum.h"
#include "node/install_flags.h"
#include "utils/download.h"
#include "utils/http/redact.h"
#include "utils/log.h"

// g++ 12 inlines asio's recycling allocator of coroutine frames here and
// then takes its blocks for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace mbl {
namespace fs = std::filesystem;

namespace {

// Removes the archive file whatever way the install ends.
struct ArchiveFile {
  fs::path path;
  // Removal errors are ignored, and an empty path means there is nothing to remove.
  ~ArchiveFile() {
    std::error_code ignored;
    if (!path.empty()) fs::remove(path, ignored);
  }
};

// Blocking: the archive's checksum against the expected one.
std::expected<void, std::string> verify(const fs::path& file, const std::string& expected,
                                        const SourceRun& run) {
  auto digest = sha256_file(file);
  if (!digest) return std::unexpected(digest.error());
  // An expected value that is not well-formed SHA-256 text gives the same mismatch error as a
  // digest that differs.
  if (!is_sha256_text(expected) || *digest != expected)
    return std::unexpected(checksum_mismatch_text(run.english, run.archive_name));
  return {};
}

http::ClientOptions runtime_client_options() {
  http::ClientOptions options;
  options.user_agent = "mossBell-launcher";
  // The same 60-second limit from request to last byte applies to every request of both runtime
  // downloads.
  options.timeout = kRuntimeRequestLimit;
  return options;
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> install_runtime(App& app, RuntimeInstall install) {
  const SourceRun& run = install.run;
  emit_download_progress(app, "downloading", 0.0, install.start_text);

  auto client = http::Client::build(runtime_client_options());
  if (!client) {
    if (install.log_client_failure) {
      if (run.english)
        LOG_ERROR(run.log_target, "Failed to create HTTP client: {}", client.error());
      else
        LOG_ERROR(run.log_target, "创建 HTTP 客户端失败: {}", client.error());
    }
    co_return std::unexpected(client.error());
  }
  // There are three outcomes: an error ends the install with its text, no answering source gives
  // the network-failure text, and otherwise the chosen source goes on.
  auto chosen = co_await choose_source(*client, install.sources, run);
  if (!chosen) co_return std::unexpected(chosen.error());
  if (!*chosen) co_return std::unexpected(install.network_failed_text);
  ChosenSource source = std::move(**chosen);

  const auto shown = http::redact_credentials(source.download.url);
  if (run.english)
    LOG_INFO(run.log_target, "Using download mirror: {}", shown);
  else
    LOG_INFO(run.log_target, "使用下载节点: {}", shown);
  if (install.log_total_size) {
    // A response without a declared length is logged as 0 bytes.
    const auto total = source.download.response.content_length().value_or(0);
    if (run.english)
      LOG_INFO(run.log_target, "{} download started, total size: {} bytes", run.product, total);
    else
      LOG_INFO(run.log_target, "{} 下载开始，总大小: {} 字节", run.product, total);
  }

  auto path = new_archive_path(run.archive_name);
  if (!path) co_return std::unexpected(path.error());
  // From this line on, every return deletes the archive file through the holder's destructor.
  ArchiveFile archive{*path};
  DownloadTarget target;
  target.file = archive.path;
  // The transfer is given the shared cancel flag that the caller cleared before the install.
  target.cancel = &GIT_NODE_INSTALL_CANCELLED;
  target.english = run.english;
  if (auto done = co_await download_to_file(app, source.download.response, target); !done)
    co_return std::unexpected(done.error());

  // The source's own checksum wins, and the pinned one is used only when the source carried none.
  const std::string& expected = source.sha256.empty() ? install.pinned_sha256 : source.sha256;
  auto check = [file = archive.path, expected, run] { return verify(file, expected, run); };
  auto verified = co_await spawn_blocking(app.runtime(), std::move(check));
  // The outer failure means the blocking run itself failed, while the inner one is the
  // verification error, returned as it is.
  if (!verified) co_return std::unexpected(verified.error());
  if (!*verified) co_return *verified;
  emit_download_progress(app, "extracting", 0.0, install.extracting_text);
  // The archive still exists during the replacement and is removed only when the function returns.
  if (auto replaced = co_await replace_runtime(app, archive.path, install.layout, run.english); !replaced)
    co_return replaced;
  emit_download_progress(app, "done", 1.0, install.done_text);
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl
