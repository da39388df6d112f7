/*
 * Locates, creates, reads and writes the launcher's single config.yaml, which sits directly in the
 * data root of the current settings. ensure_global_config_yaml is the first step of every command:
 * it creates the root and a default file when they are missing and returns the path. Reads go
 * through one descriptor that is checked to be a regular file, within the size limit and valid
 * UTF-8. Writes replace the file atomically. The async commands choose their message language from
 * the settings first, then do the file work through spawn_blocking on the app runtime.
 */
#include "mossbell/bellconfig/config_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "async/runtime.h"
#include "config/settings_store.h"
#include "mossbell/bellconfig/bellconfig_texts.h"
#include "mossbell/bellconfig/default_config.h"
#include "platform/opener.h"
#include "utils/file_write.h"
#include "config/data_root.h"
#include "utils/language.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;
using namespace bellconfig_texts;

bool can_examine(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  // A status error, such as a denied parent directory, counts as not examinable. Callers then try
  // to create the path and report that failure instead.
  return !ec && fs::exists(status);
}

namespace {

std::string system_text(int error) { return std::system_category().message(error); }

std::expected<void, std::string> open_file(App& app, std::string_view failure) {
  auto path = ensure_global_config_yaml(app);
  if (!path) return std::unexpected(std::move(path.error()));
  // failure is a runtime format string with one placeholder, which is filled with the opener's
  // error text.
  if (auto opened = platform::open_with_system(path->string()); !opened)
    return std::unexpected(fmt::format(fmt::runtime(failure), opened.error()));
  return {};
}

std::string too_large() { return fmt::format("the file is larger than {} bytes", kMaxTextFileBytes); }

// The size is checked again while reading: the file may grow after the look.
std::expected<std::string, std::string> read_regular_file(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(system_text(errno));
  if (!S_ISREG(status.st_mode)) return std::unexpected(std::string("not a regular file"));
  // Example: a 40 MiB file is refused here before any read, since the limit is 32 MiB, or 33554432
  // bytes.
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxTextFileBytes)
    return std::unexpected(too_large());
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A zero-byte read means end of file, so an empty file yields an empty string.
    if (n == 0) return bytes;
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The size is checked after each chunk of up to 64 KiB, so at most one chunk past the limit is
    // held before the file is refused.
    if (bytes.size() > kMaxTextFileBytes) return std::unexpected(too_large());
  }
}

}  // namespace

std::expected<fs::path, std::string> ensure_global_config_yaml(App& app) {
  const fs::path root = data_root_dir(app);
  if (!can_examine(root)) {
    std::error_code ec;
    fs::create_directories(root, ec);
    // create_directories also makes every missing parent; its failure ends the call with the
    // Chinese-only message.
    if (ec) return std::unexpected(fmt::format(fmt::runtime(kDataRootFailed), ec.message()));
  }
  fs::path file = root / "config.yaml";
  if (!can_examine(file)) {
    // Created only if still absent: a file written since the look is kept.
    if (auto created = create_file_if_absent(file, kDefaultConfigYaml); !created)
      return std::unexpected(
          fmt::format(fmt::runtime(kDefaultFileFailed), created.error().message()));
  }
  return file;
}

std::expected<std::string, std::string> read_utf8_file(const fs::path& path) {
  // Not blocking on open: a FIFO in the file's place is refused, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_text(errno));
  auto bytes = read_regular_file(fd);
  ::close(fd);
  // UTF-8 is checked only after a successful read; read errors pass through unchanged.
  if (bytes && !is_valid_utf8(*bytes))
    return std::unexpected(std::string("the file is not valid UTF-8"));
  return bytes;
}

fs::path resolved_path(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // When the working directory cannot be read, the path is only normalized lexically, so a
  // relative input stays relative.
  if (ec) return path.lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  // weakly_canonical resolves links in the existing prefix and normalizes the rest. If it fails,
  // the absolute path is normalized without resolving links.
  return ec ? absolute.lexically_normal() : resolved;
}

std::string path_as_text(const fs::path& path) { return to_utf8_lossy(path.string()); }

asio::awaitable<std::expected<std::string, std::string>> read_mossbell_config(App& app,
                                                                             std::string) {
  // The language is chosen before the blocking job starts and is captured by value into it.
  const Lang lang = message_language(load_app_config(app).lang);
  auto read = [&app, lang]() -> std::expected<std::string, std::string> {
    auto path = ensure_global_config_yaml(app);
    if (!path) return std::unexpected(std::move(path.error()));
    auto text = read_utf8_file(*path);
    if (!text) return std::unexpected(say(kReadFailed, lang, text.error()));
    return text;
  };
  // A failure of spawn_blocking itself becomes the command's error; otherwise the job's own
  // result, success or message, is returned.
  auto done = co_await spawn_blocking(app.runtime(), std::move(read));
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::move(*done);
}

// The file is replaced whole through a temporary file, so a crash during
// the write leaves the old text or the new one, never a cut one.
asio::awaitable<std::expected<void, std::string>> write_mossbell_config(App& app, std::string,
                                                                       std::string content) {
  const Lang lang = message_language(load_app_config(app).lang);
  auto write = [&app, lang, content = std::move(content)]() -> std::expected<void, std::string> {
    auto path = ensure_global_config_yaml(app);
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto written = write_file_atomically(*path, content); !written)
      return std::unexpected(say(kWriteFailed, lang, written.error().message()));
    return {};
  };
  auto done = co_await spawn_blocking(app.runtime(), std::move(write));
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::move(*done);
}

// The version argument is ignored. Asking for the path may also create the data root and the
// default file.
std::expected<std::string, std::string> get_mossbell_config_path(App& app, const std::string&) {
  auto path = ensure_global_config_yaml(app);
  if (!path) return std::unexpected(std::move(path.error()));
  return path_as_text(*path);
}

std::expected<void, std::string> open_mossbell_config_file(App& app, const std::string&) {
  // The two open commands differ only in their error template: a half-width colon here, a
  // full-width one in the global form.
  return open_file(app, kOpenFailed);
}

std::expected<void, std::string> open_mossbell_global_config_file(App& app) {
  return open_file(app, kOpenFailedGlobal);
}

}  // namespace mbl
