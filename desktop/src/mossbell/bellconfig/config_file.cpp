#include "mossbell/bellconfig/config_file.h"

#include <fcntl.h>
#include <fmt/format.h>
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
  return !ec && fs::exists(status);
}

namespace {

std::string system_text(int error) { return std::system_category().message(error); }

std::expected<void, std::string> open_file(App& app, std::string_view failure) {
  auto path = ensure_global_config_yaml(app);
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto opened = platform::open_with_system(path->string()); !opened)
    return std::unexpected(fmt::format(fmt::runtime(failure), opened.error()));
  return {};
}

}  // namespace

std::expected<fs::path, std::string> ensure_global_config_yaml(App& app) {
  const fs::path root = data_root_dir(app);
  if (!can_examine(root)) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return std::unexpected(fmt::format(fmt::runtime(kDataRootFailed), ec.message()));
  }
  fs::path file = root / "config.yaml";
  if (!can_examine(file)) {
    if (auto written = write_file_atomically(file, kDefaultConfigYaml); !written)
      return std::unexpected(
          fmt::format(fmt::runtime(kDefaultFileFailed), written.error().message()));
  }
  return file;
}

std::expected<std::string, std::string> read_utf8_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_text(errno));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(system_text(error));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(bytes)) return std::unexpected(std::string("the file is not valid UTF-8"));
  return bytes;
}

std::string path_as_text(const fs::path& path) { return to_utf8_lossy(path.string()); }

asio::awaitable<std::expected<std::string, std::string>> read_mossbell_config(App& app,
                                                                             std::string) {
  const Lang lang = message_language(load_app_config(app).lang);
  auto read = [&app, lang]() -> std::expected<std::string, std::string> {
    auto path = ensure_global_config_yaml(app);
    if (!path) return std::unexpected(std::move(path.error()));
    auto text = read_utf8_file(*path);
    if (!text) return std::unexpected(say(kReadFailed, lang, text.error()));
    return text;
  };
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

std::expected<std::string, std::string> get_mossbell_config_path(App& app, const std::string&) {
  auto path = ensure_global_config_yaml(app);
  if (!path) return std::unexpected(std::move(path.error()));
  return path_as_text(*path);
}

std::expected<void, std::string> open_mossbell_config_file(App& app, const std::string&) {
  return open_file(app, kOpenFailed);
}

std::expected<void, std::string> open_mossbell_global_config_file(App& app) {
  return open_file(app, kOpenFailedGlobal);
}

}  // namespace mbl
