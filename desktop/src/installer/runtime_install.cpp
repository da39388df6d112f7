#include "installer/runtime_install.h"

#include <optional>

#include "installer/checksum.h"
#include "installer/install_progress.h"
#include "installer/tool_install_state.h"
#include "utils/download.h"
#include "utils/http/redact.h"
#include "utils/log.h"

// g++ 12 inlines asio's recycling allocator of coroutine frames here and
// then takes its blocks for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace mbl {
namespace fs = std::filesystem;

namespace {

constexpr Text kClientFailed{"创建 HTTP 客户端失败: {}", "Failed to create HTTP client: {}"};
constexpr Text kUsingMirror{"使用下载节点: {}", "Using download mirror: {}"};
constexpr Text kDownloadStarted{"{} 下载开始，总大小: {} 字节", "{} download started, total size: {} bytes"};

// Removes the archive file whatever way the install ends.
struct ArchiveFile {
  fs::path path;
  ArchiveFile() = default;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile() {
    std::error_code ignored;
    if (!path.empty()) fs::remove(path, ignored);
  }
};

// Blocking: whether the archive matches the expected checksum; an error
// when it cannot be read.
std::expected<bool, std::string> matches(const fs::path& file, const std::string& expected) {
  auto digest = sha256_file(file);
  if (!digest) return std::unexpected(digest.error());
  return is_sha256_text(expected) && *digest == expected;
}

http::ClientOptions runtime_client_options() {
  http::ClientOptions options;
  options.user_agent = "mossBell-launcher";
  options.timeout = kRuntimeRequestLimit;
  return options;
}

void log_chosen(const RuntimeInstall& install, const ChosenSource& source) {
  const SourceRun& run = install.run;
  LOG_INFO(run.log_target, "{}", say(kUsingMirror, run.lang, http::redact_credentials(source.download.url)));
  if (!install.log_total_size) return;
  const auto total = source.download.response.content_length().value_or(0);
  LOG_INFO(run.log_target, "{}", say(kDownloadStarted, run.lang, run.product, total));
}

// The chosen source's archive into `file`, then its checksum: true when it
// matches, false when it does not (logged with the source). An error (the
// transfer, a cancel, the disk) ends the install.
asio::awaitable<std::expected<bool, std::string>> fetch_verified(App& app, const RuntimeInstall& install,
                                                                 const DownloadSource& source,
                                                                 ChosenSource chosen, const fs::path& file) {
  log_chosen(install, chosen);
  DownloadTarget target;
  target.file = file;
  target.cancel = &app.services().get<ToolInstallState>().cancelled;
  target.lang = install.run.lang;
  target.on_progress = progress_events(app, events::kDownloadProgress);
  if (auto done = co_await download_to_file(app.runtime(), chosen.download.response, target); !done)
    co_return std::unexpected(done.error());

  const std::string expected = chosen.sha256.empty() ? install.pinned_sha256 : chosen.sha256;
  auto check = [file, expected] { return matches(file, expected); };
  auto checked = co_await spawn_blocking(app.runtime(), std::move(check));
  if (!checked) co_return std::unexpected(checked.error());
  if (*checked && !**checked)
    log_source_failure(source, install.run, checksum_mismatch_text(install.run.lang, install.run.archive_name));
  co_return *checked;
}

// Tries the sources in turn until one gives an archive that matches its
// checksum, which then is in `archive`. Once every source failed, the
// answer is the integrity text when one failed its checksum, else the
// network failure.
asio::awaitable<std::expected<void, std::string>> fetch_from_sources(App& app, const RuntimeInstall& install,
                                                                     const http::Client& client,
                                                                     std::optional<ArchiveFile>& archive) {
  const SourceRun& run = install.run;
  std::string integrity_failure;
  for (const auto& source : install.sources) {
    auto chosen = co_await try_source(client, source, run);
    if (!chosen) {
      if (!chosen.error().integrity.empty()) integrity_failure = std::move(chosen.error().integrity);
      continue;
    }
    if (!archive) {
      auto path = new_archive_path(run.archive_name);
      if (!path) co_return std::unexpected(path.error());
      archive.emplace().path = std::move(*path);
    }
    auto verified = co_await fetch_verified(app, install, source, std::move(*chosen), archive->path);
    if (!verified) co_return std::unexpected(verified.error());
    if (*verified) co_return std::expected<void, std::string>{};
    integrity_failure = checksum_mismatch_text(run.lang, run.archive_name);
  }
  co_return std::unexpected(integrity_failure.empty() ? install.network_failed_text : integrity_failure);
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> install_runtime(App& app, RuntimeInstall install) {
  const SourceRun& run = install.run;
  emit_download_progress(app, "downloading", 0.0, install.start_text);

  auto client = http::Client::build(runtime_client_options());
  if (!client) {
    if (install.log_client_failure) LOG_ERROR(run.log_target, "{}", say(kClientFailed, run.lang, client.error()));
    co_return std::unexpected(client.error());
  }
  std::optional<ArchiveFile> archive;
  if (auto fetched = co_await fetch_from_sources(app, install, *client, archive); !fetched) co_return fetched;

  emit_download_progress(app, "extracting", 0.0, install.extracting_text);
  if (auto replaced = co_await replace_runtime(app, archive->path, install.layout, run.lang); !replaced)
    co_return replaced;
  emit_download_progress(app, "done", 1.0, install.done_text);
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl
