#include "mossbell/versions/version_install.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "config/settings_store.h"
#include "installer/github_prefixes.h"
#include "installer/install_progress.h"
#include "mossbell/versions/default_user_data.h"
#include "mossbell/versions/dependency_install.h"
#include "mossbell/versions/version_archive.h"
#include "mossbell/versions/version_folders.h"
#include "utils/archive/extract.h"
#include "utils/download.h"
#include "utils/folder_claim.h"
#include "utils/http/redact.h"
#include "utils/language.h"
#include "utils/log.h"

// g++ 12 inlines asio's recycling allocator of coroutine frames here and
// then takes its blocks for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every awaited call whose arguments are built in place is named on the
// line before its co_await: g++ 12 destroys such argument temporaries of a
// co_await expression twice.

namespace mbl {
namespace {

namespace fs = std::filesystem;
using Answer = std::expected<void, std::string>;

constexpr Text kInstalling{"开始安装铃苑版本: {}，URL: {}", "Installing version: {}, URL: {}"};
constexpr Text kNotDownloadAddress{"下载地址必须以 http:// 或 https:// 开头: {}",
                                   "The download address must start with http:// or https://: {}"};
constexpr Text kExists{"版本 {} 已存在，跳过安装", "Version {} already exists, skipping"};
constexpr Text kBusy{"版本 {} 正在被另一个任务安装，请等它结束后再试",
                     "Version {} is being installed by another task; try again once it has ended"};
constexpr Text kCreateFailed{"创建目录失败: {}", "Failed to create dir: {}"};
constexpr Text kPreparing{"准备下载版本 {}...", "Preparing to download version {}..."};
constexpr Text kDownloadFailed{"请求下载失败: {}", "Download failed: {}"};
constexpr Text kUsingMirror{"使用下载节点: {}", "Using download mirror: {}"};
constexpr Text kDownloaded{"下载完成，准备解压...", "Download complete, extracting..."};
constexpr Text kExtractionCancelled{"解压已取消", "Extraction cancelled"};
constexpr Text kInstallingDeps{"正在安装依赖 (npm install)... 这可能需要几分钟",
                               "Installing dependencies (npm install)... this may take a few minutes"};
constexpr Text kDone{"安装完成！", "Installation complete!"};

void report(App& app, std::string_view status, double progress, std::string_view log) {
  emit_progress(app, events::kInstallProgress, status, progress, log);
}

// The address the page passes on from a release: only the web's own
// schemes, whatever else the HTTP client could speak.
bool is_download_address(std::string_view url) {
  std::string lower(url.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return (lower.starts_with("http://") && url.size() > 7) || (lower.starts_with("https://") && url.size() > 8);
}

// Makes the version folder; false when it is there already (made by
// someone else than this launcher: its own installs hold a claim).
std::expected<bool, std::error_code> claim_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  const bool made = fs::create_directory(folder, ec);
  if (ec) return std::unexpected(ec);
  return made;
}

// The version folder this install made and the archive it downloaded. The
// archive never outlives the install; the folder goes again unless the
// install reaches its npm step, so a failed install never leaves an empty
// version behind that would make the next install a silent no-op.
class PendingVersion {
 public:
  explicit PendingVersion(fs::path folder) : folder_(std::move(folder)) {}
  PendingVersion(const PendingVersion&) = delete;
  PendingVersion& operator=(const PendingVersion&) = delete;
  ~PendingVersion() {
    remove_archive();
    if (!kept_) remove_folder();
  }

  const fs::path& folder() const { return folder_; }
  const fs::path& archive() const { return archive_; }
  void set_archive(fs::path archive) { archive_ = std::move(archive); }
  void remove_archive() {
    std::error_code ignored;
    if (!archive_.empty()) fs::remove(archive_, ignored);
    archive_.clear();
  }
  void remove_folder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void keep() { kept_ = true; }

 private:
  fs::path folder_;
  fs::path archive_;
  bool kept_ = false;
};

http::ClientOptions release_client_options() {
  http::ClientOptions options;
  options.user_agent = "mossBell-launcher";
  return options;
}

// The release archive in a new file of the private download folder.
asio::awaitable<std::expected<void, std::string>> download_release(App& app, VersionInstallState& state,
                                                                   PendingVersion& pending,
                                                                   const std::string& version,
                                                                   std::string url, Lang lang) {
  auto client = http::Client::build(release_client_options());
  if (!client) co_return std::unexpected(client.error());
  auto selection = select_download_url(app, std::move(*client), std::move(url));
  auto chosen = co_await std::move(selection);
  if (!chosen) {
    LOG_ERROR(log::kMossbell, "{}", say(kDownloadFailed, lang, http::redact_credentials(chosen.error())));
    co_return std::unexpected(chosen.error());
  }
  LOG_INFO(log::kMossbell, "{}", say(kUsingMirror, lang, http::redact_credentials(chosen->url)));

  auto file = new_archive_path(fmt::format("mossbell_{}.zip", version));
  if (!file) co_return std::unexpected(file.error());
  pending.set_archive(*file);
  DownloadTarget target;
  target.file = *file;
  target.cancel = &state.cancelled;
  target.lang = lang;
  target.on_progress = progress_events(app, events::kInstallProgress);
  target.cancel_status = "error";
  target.remove_on_cancel = {pending.folder()};
  auto transfer = download_to_file(app.runtime(), chosen->response, std::move(target));
  co_return co_await std::move(transfer);
}

// The archive into the version folder, on the blocking pool.
asio::awaitable<Answer> extract_release(App& app, VersionInstallState& state, PendingVersion& pending,
                                        Lang lang) {
  auto extraction = [&app, &state, archive_file = pending.archive(), folder = pending.folder(), lang] {
    return extract_version_archive(app, archive_file, folder, lang, state.cancelled);
  };
  auto extracted = co_await spawn_blocking(app.runtime(), std::move(extraction));
  if (!extracted) co_return std::unexpected(extracted.error());
  if (*extracted) co_return Answer{};
  if (extracted->error() != archive::kExtractionCancelled) co_return std::unexpected(extracted->error());
  pending.remove_archive();
  pending.remove_folder();
  const auto text = say(kExtractionCancelled, lang);
  report(app, "error", 0.0, text);
  co_return std::unexpected(text);
}

// The background half: npm, then the default user's data. The folder's
// claim is held until the end.
asio::awaitable<void> finish_version_install(App& app, [[maybe_unused]] FolderClaim claim, fs::path folder,
                                             std::string version, Lang lang) {
  auto npm = install_folder_dependencies(app, std::move(folder), lang);
  if (!co_await std::move(npm)) co_return;
  // Without the file MossBell runs its own first-run setup: a failure here
  // costs the user that screen, not the install.
  (void)ensure_default_user_data(app, version);
  report(app, "done", 1.0, say(kDone, lang));
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> install_mossbell_version(App& app,
                                                                           VersionInstallState& state,
                                                                           std::string version,
                                                                           std::string url) {
  const Lang lang = message_language(load_app_config(app).lang);
  LOG_INFO(log::kMossbell, "{}", say(kInstalling, lang, version, http::redact_credentials(url)));
  // Both are judged before the disk is asked anything: the version names a
  // folder and a file.
  if (!is_valid_version_name(version)) co_return std::unexpected(say(kInvalidVersionName, lang));
  if (!is_download_address(url))
    co_return std::unexpected(say(kNotDownloadAddress, lang, http::redact_credentials(url)));

  const fs::path folder = version_dir(version);
  // Two installs of one version: the second is refused, never interleaved.
  auto claim = FolderClaim::take(folder);
  if (!claim) {
    LOG_WARN(log::kMossbell, "{}", say(kBusy, lang, version));
    co_return std::unexpected(say(kBusy, lang, version));
  }
  auto claimed = exists_through_links(folder) ? std::expected<bool, std::error_code>(false) : claim_folder(folder);
  if (!claimed) {
    LOG_ERROR(log::kMossbell, "{}", say(kCreateFailed, lang, claimed.error().message()));
    co_return std::unexpected(claimed.error().message());
  }
  if (!*claimed) {
    LOG_INFO(log::kMossbell, "{}", say(kExists, lang, version));
    co_return Answer{};
  }
  PendingVersion pending(folder);
  // A cancellation asked for before this install had its folder is forgotten.
  state.cancelled.store(false);
  report(app, "downloading", 0.0, say(kPreparing, lang, version));

  auto download = download_release(app, state, pending, version, std::move(url), lang);
  if (auto downloaded = co_await std::move(download); !downloaded) co_return downloaded;
  report(app, "extracting", 0.0, say(kDownloaded, lang));
  if (auto extracted = co_await extract_release(app, state, pending, lang); !extracted) co_return extracted;
  pending.remove_archive();
  pending.keep();

  report(app, "installing", 0.0, say(kInstallingDeps, lang));
  app.runtime().spawn(finish_version_install(app, std::move(*claim), folder, std::move(version), lang));
  co_return Answer{};
}

}  // namespace mbl
