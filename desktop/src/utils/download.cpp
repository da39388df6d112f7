/*
 * Downloaded archives go into a per-process folder that only this user can enter, each in a fresh
 * file made by mkstemps. download_to_file pulls pieces from the response, hands every write to the
 * runtime's blocking pool and reports progress. A set cancel flag, checked after every read,
 * closes the file, removes it and the remove_on_cancel paths on the blocking pool, and then sends
 * the cancel report.
 */
#include "utils/download.h"

#include "utils/file_write.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

namespace mbl {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

constexpr Text kDownloadedOfTotal{"已下载: {:.2f} MB / {:.2f} MB", "Downloaded: {:.2f} MB / {:.2f} MB"};
constexpr Text kDownloaded{"已下载: {:.2f} MB", "Downloaded: {:.2f} MB"};
constexpr Text kCancelled{"下载已取消", "Download cancelled"};

std::string progress_text(Lang lang, std::uint64_t downloaded, std::uint64_t total) {
  // A total of 0 means no announced length, so only the amount so far is shown.
  if (total > 0) return say(kDownloadedOfTotal, lang, megabytes(downloaded), megabytes(total));
  return say(kDownloaded, lang, megabytes(downloaded));
}

void report(const DownloadTarget& target, std::string_view status, double progress, std::string_view log) {
  if (target.on_progress) target.on_progress(status, progress, log);
}

// Closes the descriptor once, whatever way the transfer ends.
struct FileGuard {
  int fd = -1;
  // Returns the errno of a failed close, and 0 otherwise or when already closed. fd becomes -1
  // either way, so the destructor never closes it twice.
  int close_now() {
    if (fd < 0) return 0;
    const int rc = ::close(fd);
    fd = -1;
    return rc == 0 ? 0 : errno;
  }
  ~FileGuard() { close_now(); }
};

asio::awaitable<std::expected<void, std::string>> cancel_download(Runtime& runtime, FileGuard& file,
                                                                  const DownloadTarget& target) {
  file.close_now();
  // The init-captures copy both paths, since the lambda runs on the blocking pool while this frame
  // is suspended.
  auto cleanup = [paths = target.remove_on_cancel, archive = target.file] {
    std::error_code ignored;
    std::filesystem::remove(archive, ignored);
    for (const auto& p : paths) std::filesystem::remove_all(p, ignored);
  };
  co_await spawn_blocking(runtime, std::move(cleanup));
  const auto text = download_cancelled_text(target.lang);
  report(target, target.cancel_status, 0.0, text);
  co_return std::unexpected(text);
}

}  // namespace

std::expected<std::filesystem::path, std::string> private_download_dir() {
  static std::mutex mu;
  static std::filesystem::path made;
  std::lock_guard hold(mu);
  // Made again when a cleaner of the temporary folder removed it meanwhile.
  struct stat st {};
  // The cached folder is reused only while it is still a real directory (lstat does not follow a
  // link put in its place), owned by this user and closed to group and others.
  if (!made.empty() && ::lstat(made.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
    return made;
  std::error_code ec;
  const auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(ec.message());
  // mkdtemp makes a fresh folder with mode 0700: nobody else can plant or
  // swap a file in it.
  std::string pattern = (base / "mossbell-launcher-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(errno_text(errno));
  made = pattern;
  return made;
}

std::expected<std::filesystem::path, std::string> new_archive_path(std::string_view name) {
  // Rejects anything that is not a single plain file name. The two-character view is needed so the
  // NUL byte counts as a character to look for.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return std::unexpected(fmt::format("invalid archive name: {}", name));
  auto dir = private_download_dir();
  if (!dir) return std::unexpected(dir.error());
  const std::string suffix = fmt::format("-{}", name);
  // mkstemps replaces only the six X's and keeps the suffix, so the name "node.tar.gz" gives e.g.
  // "k3Fz9a-node.tar.gz". The file is created empty and only its path is kept.
  std::string pattern = (*dir / "XXXXXX").string() + suffix;
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return std::unexpected(errno_text(errno));
  ::close(fd);
  return std::filesystem::path(pattern);
}

std::string download_cancelled_text(Lang lang) { return say(kCancelled, lang); }

asio::awaitable<std::expected<void, std::string>> download_to_file(Runtime& runtime,
                                                                   http::Response& response,
                                                                   DownloadTarget target) {
  const std::uint64_t total = response.content_length().value_or(0);
  FileGuard file;
  // O_NOFOLLOW refuses a symbolic link as the last component; mode 0600 applies only when the file
  // is created.
  file.fd = ::open(target.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file.fd < 0) co_return std::unexpected(errno_text(errno));

  auto is_cancelled = [&target] { return target.cancel && target.cancel->load(); };
  std::uint64_t downloaded = 0;
  auto last_event = Clock::now();
  for (;;) {
    // Waits at most cancel_poll. An idle piece means nothing came in time, and the loop goes round
    // to look at the flag again.
    auto piece = co_await response.read(target.cancel_poll);
    if (piece && piece->kind == http::BodyPiece::Kind::end) break;
    // The flag comes first: a cancelled download never writes the piece
    // that arrived, nor reports the error that came instead.
    if (is_cancelled()) co_return co_await cancel_download(runtime, file, target);
    if (!piece) co_return std::unexpected(piece.error());
    if (piece->kind == http::BodyPiece::Kind::idle) continue;

    const std::size_t size = piece->bytes.size();
    // Named, not a temporary inside the co_await: g++ 12 destroys such
    // temporaries twice.
    auto write = [fd = file.fd, bytes = std::move(piece->bytes)] { return write_all(fd, bytes); };
    auto written = co_await spawn_blocking(runtime, std::move(write));
    // The outer error is the blocking task's own; a set error code inside carries write_all's
    // errno.
    if (!written) co_return std::unexpected(written.error());
    if (*written) co_return std::unexpected(errno_text(written->value()));
    downloaded += size;

    const auto now = Clock::now();
    // Pieces every 50 ms give a report about every fourth piece, and the piece that makes
    // downloaded equal total is always reported.
    if (now - last_event > std::chrono::milliseconds(150) || downloaded == total) {
      // A server that sends more than it announced never shows more than 100 %.
      const double progress =
          total > 0 ? std::min(1.0, static_cast<double>(downloaded) / static_cast<double>(total)) : 0.0;
      report(target, "downloading", progress, progress_text(target.lang, downloaded, total));
      last_event = now;
    }
  }
  // A failed close also fails the download, so success comes only after the data is handed back to
  // the system.
  if (const int err = file.close_now(); err != 0) co_return std::unexpected(errno_text(err));
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl
