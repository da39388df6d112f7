/*
 * Declares the records of a MossBell config payload. BellConfigPayload holds scalar options
 * directly and groups the rest into small nested structs, one per section. Every struct defaults
 * ==, so whole payloads compare member by member, nested sections included. The in-struct
 * initializers are only the value-initialized starting point, and the default_* builders supply
 * the default values. Each MBL_DECLARE_RECORD line pairs with a record_spec layout in
 * bell_config.cpp that maps every member to its camelCase key.
 */
#pragma once
// The options of a MossBell config.yaml as they travel between the frontend
// and the configuration commands. The nested records are strict (every key
// required but `maxAge`); defaults exist only on the payload level.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "types/record.h"

namespace mbl {

struct BellDualStackAddress {
  std::string ipv4;
  std::string ipv6;
  bool operator==(const BellDualStackAddress&) const = default;
};

// default_config_payload fills this struct positionally as {true, false}, so the member order
// decides which flag is on.
struct BellDualStackProtocol {
  bool ipv4 = false;
  bool ipv6 = false;
  bool operator==(const BellDualStackProtocol&) const = default;
};

struct BellBasicAuthUser {
  std::string username;
  std::string password;
  bool operator==(const BellBasicAuthUser&) const = default;
};

struct BellCorsConfig {
  bool enabled = false;
  std::vector<std::string> origin;
  std::vector<std::string> methods;
  std::vector<std::string> allowed_headers;
  std::vector<std::string> exposed_headers;
  bool credentials = false;
  // The only std::optional member in these records; it pairs with the maxAge key, the one inner
  // key marked optional.
  std::optional<std::int64_t> max_age;
  bool operator==(const BellCorsConfig&) const = default;
};

struct BellRequestProxyConfig {
  bool enabled = false;
  std::string url;
  std::vector<std::string> bypass;
  bool operator==(const BellRequestProxyConfig&) const = default;
};

struct BellBackupsCommonConfig {
  std::int64_t number_of_backups = 0;
  bool operator==(const BellBackupsCommonConfig&) const = default;
};

// default_config_payload fills this struct positionally, so reordering these four members would
// move the default values onto other fields.
struct BellBackupsChatConfig {
  bool enabled = false;
  bool check_integrity = false;
  std::int64_t max_total_backups = 0;
  std::int64_t throttle_interval = 0;
  bool operator==(const BellBackupsChatConfig&) const = default;
};

struct BellBackupsConfig {
  BellBackupsCommonConfig common;
  BellBackupsChatConfig chat;
  bool operator==(const BellBackupsConfig&) const = default;
};

struct BellThumbnailsDimensionsConfig {
  std::vector<std::int64_t> bg;
  std::vector<std::int64_t> avatar;
  std::vector<std::int64_t> persona;
  bool operator==(const BellThumbnailsDimensionsConfig&) const = default;
};

// Filled positionally in default_config_payload as enabled, format, quality, dimensions; keep this
// order.
struct BellThumbnailsConfig {
  bool enabled = false;
  std::string format;
  std::int64_t quality = 0;
  BellThumbnailsDimensionsConfig dimensions;
  bool operator==(const BellThumbnailsConfig&) const = default;
};

struct BellSslConfig {
  bool enabled = false;
  std::string cert_path;
  std::string key_path;
  std::string key_passphrase;
  bool operator==(const BellSslConfig&) const = default;
};

struct BellHostWhitelistConfig {
  bool enabled = false;
  bool scan = false;
  std::vector<std::string> hosts;
  bool operator==(const BellHostWhitelistConfig&) const = default;
};

struct BellLoggingConfig {
  bool enable_access_log = false;
  std::int64_t min_log_level = 0;
  bool operator==(const BellLoggingConfig&) const = default;
};

struct BellPerformanceConfig {
  bool lazy_load_characters = false;
  // Held as text, not a number, and read by the layout as Text.
  std::string memory_cache_capacity;
  bool use_disk_cache = false;
  bool operator==(const BellPerformanceConfig&) const = default;
};

struct BellCacheBusterConfig {
  bool enabled = false;
  std::string user_agent_pattern;
  bool operator==(const BellCacheBusterConfig&) const = default;
};

struct BellSsoConfig {
  bool authelia_auth = false;
  bool authentik_auth = false;
  bool operator==(const BellSsoConfig&) const = default;
};

struct BellExtensionsConfig {
  bool enabled = false;
  bool auto_update = false;
  bool operator==(const BellExtensionsConfig&) const = default;
};

// Every member maps to a payload key marked def in the layout, so a sender may leave any of them
// out.
struct BellConfigPayload {
  std::int64_t port = 0;
  bool listen = false;
  BellDualStackAddress listen_address;
  BellDualStackProtocol protocol;
  bool basic_auth_mode = false;
  bool enable_user_accounts = false;
  bool enable_discreet_login = false;
  bool per_user_basic_auth = false;
  BellBasicAuthUser basic_auth_user;
  bool whitelist_mode = false;
  std::vector<std::string> whitelist;
  BellCorsConfig cors;
  BellRequestProxyConfig request_proxy;
  BellBackupsConfig backups;
  BellThumbnailsConfig thumbnails;
  bool browser_launch_enabled = false;
  std::string browser_type;
  BellSslConfig ssl;
  bool dns_prefer_ipv6 = false;
  std::int64_t heartbeat_interval = 0;
  BellHostWhitelistConfig host_whitelist;
  std::vector<std::string> whitelist_import_domains;
  std::int64_t session_timeout = 0;
  bool disable_csrf_protection = false;
  bool security_override = false;
  bool allow_keys_exposure = false;
  bool skip_content_check = false;
  BellLoggingConfig logging;
  BellPerformanceConfig performance;
  BellCacheBusterConfig cache_buster;
  BellSsoConfig sso;
  BellExtensionsConfig extensions;
  bool enable_server_plugins = false;
  bool enable_server_plugins_auto_update = false;
  bool enable_cors_proxy = false;
  std::string prompt_placeholder;
  bool enable_downloadable_tokenizers = false;
  // Compares every member, including each nested record through its own defaulted ==, so two
  // payloads are equal only when every section matches.
  bool operator==(const BellConfigPayload&) const = default;
};

// Builders for nested default values; default_config_payload uses all four.
BellDualStackAddress default_listen_address();
BellBasicAuthUser default_basic_auth_user();
BellCorsConfig default_cors_config();
BellThumbnailsDimensionsConfig default_thumbnail_dimensions();
// The payload that fills the keys a sender leaves out.
BellConfigPayload default_config_payload();

// Returns the decoded payload, or an error text in the unexpected branch.
std::expected<BellConfigPayload, std::string> read_bell_config_payload(const Json& value);
// The counterpart of read_bell_config_payload, for sending a payload back out as text.
std::string write_bell_config_payload(BellConfigPayload payload);

// Each type named in these lines has a record_spec specialization defined in bell_config.cpp.
MBL_DECLARE_RECORD(BellDualStackAddress);
MBL_DECLARE_RECORD(BellDualStackProtocol);
MBL_DECLARE_RECORD(BellBasicAuthUser);
MBL_DECLARE_RECORD(BellCorsConfig);
MBL_DECLARE_RECORD(BellRequestProxyConfig);
MBL_DECLARE_RECORD(BellBackupsCommonConfig);
MBL_DECLARE_RECORD(BellBackupsChatConfig);
MBL_DECLARE_RECORD(BellBackupsConfig);
MBL_DECLARE_RECORD(BellThumbnailsDimensionsConfig);
MBL_DECLARE_RECORD(BellThumbnailsConfig);
MBL_DECLARE_RECORD(BellSslConfig);
MBL_DECLARE_RECORD(BellHostWhitelistConfig);
MBL_DECLARE_RECORD(BellLoggingConfig);
MBL_DECLARE_RECORD(BellPerformanceConfig);
MBL_DECLARE_RECORD(BellCacheBusterConfig);
MBL_DECLARE_RECORD(BellSsoConfig);
MBL_DECLARE_RECORD(BellExtensionsConfig);
MBL_DECLARE_RECORD(BellConfigPayload);

// Routes generic read_value calls for the payload to read_bell_config_payload.
template <>
std::expected<BellConfigPayload, std::string> read_value<BellConfigPayload>(const Json& value);

}  // namespace mbl
