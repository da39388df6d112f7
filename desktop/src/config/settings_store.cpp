#include "config/settings_store.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/clock.h"
#include "utils/file_write.h"
#include "config/region.h"
#include "platform/locale.h"
#include "config/settings_repair.h"
#include "types/json_parse.h"
#include "utils/endpoints.h"
#include "utils/data_layout.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

// One lock around every load (with its repairs and its one write) and
// every write of the file.
std::mutex& settings_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

constexpr std::string_view kCorruptInfix = ".corrupt-";

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(platform::wall_now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Whether an earlier load already kept these very bytes aside (a file that
// keeps failing to be rewritten would otherwise gain a copy at every load).
bool already_kept(const fs::path& path, std::string_view bytes) {
  const std::string prefix = path.filename().string() + std::string(kCorruptInfix);
  std::error_code ec;
  for (const auto& entry :
       fs::directory_iterator(path.parent_path().empty() ? "." : path.parent_path(), ec)) {
    if (!entry.path().filename().string().starts_with(prefix)) continue;
    if (auto kept = read_whole_file(entry.path()); kept && *kept == bytes) return true;
  }
  return false;
}

// Keeps a settings file that could not be read as the record beside it, so
// that writing the defaults over it loses nothing.
bool keep_unreadable_copy(const fs::path& path, std::string_view bytes) {
  if (already_kept(path, bytes)) return true;
  fs::path copy = path;
  copy += std::string(kCorruptInfix) + utc_stamp();
  return write_file_atomically(copy, bytes).has_value();
}

std::expected<void, std::string> write_unlocked(const AppConfig& config) {
  const fs::path path = current_data_layout().settings_file();
  if (const fs::path parent = path.parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(fmt::format("Failed to create config dir: {}", ec.message()));
  }
  if (auto written = write_file_atomically(path, write_app_config_pretty(config)); !written)
    return std::unexpected(
        fmt::format("Failed to write config file: {}", written.error().message()));
  return {};
}

void apply_region_defaults(AppConfig& config) {
  const auto languages = platform::preferred_ui_languages();
  if (is_chinese_region(languages.empty() ? std::string() : languages.front())) {
    config.github_proxy.enable = true;
    config.npm_registry = endpoint(endpoints::kNpmRegistryMirror);
  }
  config.region_auto_configured = true;
}

// The caller holds the lock.
AppConfig load_unlocked() {
  const fs::path path = current_data_layout().settings_file();
  AppConfig config;
  std::optional<std::string> unreadable;  // the content, when it is not a record
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    config = default_app_config();
  } else {
    auto bytes = fs::is_directory(status) ? std::nullopt : read_whole_file(path);
    if (!bytes || !is_valid_utf8(*bytes)) return default_app_config();
    Json value = parse_json(*bytes).value_or(Json(nullptr));
    repair_selected_version(value, path);
    if (auto record = read_app_config_value(value)) {
      config = std::move(*record);
    } else {
      config = default_app_config();
      unreadable = std::move(bytes);
    }
  }
  if (!is_valid_accelerator_prefix(config.github_proxy.url))
    config.github_proxy.url = endpoint(endpoints::kAcceleratorDefault);
  if (!config.region_auto_configured) {
    apply_region_defaults(config);
    // A failed write is no failure of the load: the next load tries again.
    if (!unreadable || keep_unreadable_copy(path, *unreadable)) (void)write_unlocked(config);
  }
  return config;
}

}  // namespace

std::expected<void, std::error_code> write_default_settings_if_missing() {
  std::lock_guard hold(settings_file_mutex());
  const fs::path path = current_data_layout().settings_file();
  std::error_code ec;
  if (const auto status = fs::status(path, ec); !ec && fs::exists(status)) return {};
  return write_file_atomically(path, write_app_config_pretty(default_app_config()));
}

AppConfig load_app_config(App&) {
  std::lock_guard hold(settings_file_mutex());
  return load_unlocked();
}

std::expected<void, std::string> update_app_config(
    App&, const std::function<bool(AppConfig&)>& change) {
  std::lock_guard hold(settings_file_mutex());
  AppConfig config = load_unlocked();
  if (!change(config)) return {};
  return write_unlocked(config);
}

std::expected<void, std::string> write_app_config(App&, const AppConfig& config) {
  std::lock_guard hold(settings_file_mutex());
  return write_unlocked(config);
}

asio::awaitable<std::expected<Json, std::string>> get_app_config(App& app) {
  auto load = [&app] { return load_app_config(app); };
  auto loaded = co_await spawn_blocking(app.runtime(), std::move(load));
  if (!loaded) co_return std::unexpected(loaded.error());
  co_return to_json(*loaded);
}

asio::awaitable<std::expected<Json, std::string>> save_app_config(App& app, AppConfig config) {
  // The record lives in this frame, which outlives the blocking work.
  auto write = [&app, &config] { return write_app_config(app, config); };
  auto written = co_await spawn_blocking(app.runtime(), std::move(write));
  if (!written) co_return std::unexpected(written.error());
  if (!*written) co_return std::unexpected(written->error());
  co_return Json(nullptr);
}

}  // namespace mbl
