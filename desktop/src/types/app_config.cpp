/*
 * Defines AppConfig's defaults and its record layout, which ties each member to a camelCase JSON
 * key and a field kind. The reader and both writers are built on that record machinery. The layout
 * is built once and shared by reference.
 */
#include "types/app_config.h"

#include "utils/endpoints.h"

namespace mbl {

using records::Absence;
using records::make_field;
using records::RecordSpec;

// A fresh config's data mode is "global".
std::string default_data_mode() { return "global"; }

// Starts from AppConfig's own member defaults and sets only the GitHub proxy, the npm registry
// (the official endpoint) and the data mode.
AppConfig default_app_config() {
  AppConfig config;
  config.github_proxy = default_github_proxy_config();
  config.npm_registry = endpoint(endpoints::kNpmRegistryOfficial);
  config.data_mode = default_data_mode();
  return config;
}

template <>
const RecordSpec<AppConfig>& records::record_spec<AppConfig>() {
  using R = AppConfig;
  // Every row below uses this same Absence::defaulted marker.
  constexpr auto d = Absence::defaulted;
  // A function-local static, so it is built once on first use, its initialization is thread-safe
  // under C++ rules, and every caller gets the same object.
  static const RecordSpec<R> layout{
      "AppConfig",
      default_app_config,
      {
          make_field<&R::lang, Text, R>("lang", d),
          make_field<&R::theme, Text, R>("theme", d),
          make_field<&R::remember_window_position, Boolean, R>("rememberWindowPosition", d),
          make_field<&R::window_position, Optional<Nested<WindowPosition>>, R>("windowPosition", d),
          make_field<&R::github_proxy, Nested<GithubProxyConfig>, R>("githubProxy", d),
          make_field<&R::mossbell, Nested<MossBellConfig>, R>("mossbell", d),
          make_field<&R::npm_registry, Text, R>("npmRegistry", d),
          make_field<&R::local_mossbell_list, List<Nested<LocalBellItem>>, R>("localMossbellList",
                                                                              d),
          make_field<&R::scan_cpu_cores, Optional<Usize>, R>("scanCpuCores", d),
          make_field<&R::region_auto_configured, Boolean, R>("regionAutoConfigured", d),
          make_field<&R::initial_setup_completed, Boolean, R>("initialSetupCompleted", d),
          make_field<&R::enable_animations, Boolean, R>("enableAnimations", d),
          make_field<&R::has_scanned_once, Boolean, R>("hasScannedOnce", d),
          make_field<&R::auto_repair_git, Boolean, R>("autoRepairGit", d),
          make_field<&R::setup_checkpoint, Optional<Text>, R>("setupCheckpoint", d),
          make_field<&R::use_system_node, Boolean, R>("useSystemNode", d),
          make_field<&R::use_system_git, Boolean, R>("useSystemGit", d),
          make_field<&R::launch_mode, Text, R>("launchMode", d),
          make_field<&R::network_proxy, Nested<NetworkProxyConfig>, R>("networkProxy", d),
          make_field<&R::data_mode, Text, R>("dataMode", d),
      }};
  return layout;
}

// Reads the value as Nested<AppConfig>, the same kind the rows use for nested records.
std::expected<AppConfig, std::string> read_app_config_value(const Json& value) {
  return records::read_from_value<records::Nested<AppConfig>>(value);
}

template <>
std::expected<AppConfig, std::string> read_value<AppConfig>(const Json& value) {
  return read_app_config_value(value);
}

// The pretty form goes through to_json and write_pretty, while the compact form uses write_record
// directly.
std::string write_app_config_pretty(const AppConfig& config) {
  return write_pretty(to_json(config));
}

std::string write_app_config_compact(const AppConfig& config) { return write_record(config); }

}  // namespace mbl
