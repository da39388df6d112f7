#pragma once
// The launcher settings record, stored in data/config.json (pretty form)
// and exchanged with the frontend (compact form).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "types/settings_records.h"

namespace mbl {

struct AppConfig {
  std::string lang = "auto";
  std::string theme = "auto";
  bool remember_window_position = true;
  std::optional<WindowPosition> window_position;
  GithubProxyConfig github_proxy;
  MossBellConfig mossbell;
  std::string npm_registry;
  std::vector<LocalBellItem> local_mossbell_list;
  std::optional<std::uint64_t> scan_cpu_cores;  // none: automatic
  bool region_auto_configured = false;
  bool initial_setup_completed = false;
  bool enable_animations = true;
  bool has_scanned_once = false;
  bool auto_repair_git = true;
  std::optional<std::string> setup_checkpoint;
  bool use_system_node = true;
  bool use_system_git = true;
  std::string launch_mode = "normal";
  NetworkProxyConfig network_proxy;
  std::string data_mode = "global";
  bool operator==(const AppConfig&) const = default;
};

// Every field at its default; the addresses come from the endpoint table.
AppConfig default_app_config();
std::string default_data_mode();

// Reads the record from an object or an array; keys left out take their
// defaults, unknown keys are ignored.
std::expected<AppConfig, std::string> read_app_config_value(const Json& value);

// The settings file's form: two spaces per level, no final line break.
std::string write_app_config_pretty(const AppConfig& config);
// The answer's form: no white space outside strings.
std::string write_app_config_compact(const AppConfig& config);

MBL_DECLARE_RECORD(AppConfig);

template <>
std::expected<AppConfig, std::string> read_value<AppConfig>(const Json& value);

}  // namespace mbl
