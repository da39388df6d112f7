/*
 * Describes each MossBell config record to the generic record reader and writer, and builds the
 * default payload. Each record_spec specialization returns a function-local layout that pairs
 * every member with its JSON key, its value kind and its absence rule. Nested<...> fields point
 * from one layout to another, so reading BellConfigPayload walks down into the inner layouts.
 * Inner layouts mark every key required except maxAge and start from a value-initialized record.
 * The payload layout marks every key defaulted and starts from default_config_payload().
 * read_bell_config_payload and write_bell_config_payload are the entry points that drive these
 * layouts.
 */
#include "types/bell_config.h"

namespace mbl {

using records::Absence;
using records::make_field;
using records::RecordSpec;

namespace {
// Short names for the two absence rules used below: req on the inner records, def on every payload
// key.
constexpr auto req = Absence::required;
constexpr auto def = Absence::defaulted;

// The nested records have no defaults of their own: every required field
// is overwritten by the reader, so any starting value will do.
template <class R>
R blank() {
  // Value-initialized, so booleans start false, integers zero, texts and lists empty, and an
  // optional member empty. The empty optional is the starting value of BellCorsConfig's maxAge,
  // the only inner key not marked req.
  return R{};
}
}  // namespace

BellDualStackAddress default_listen_address() { return {"0.0.0.0", "[::]"}; }

BellBasicAuthUser default_basic_auth_user() { return {"user", "tulipcat"}; }

// Starts from the struct's own initializers and changes only enabled, origin and methods.
// allowedHeaders and exposedHeaders therefore stay empty, credentials stays false and maxAge stays
// unset.
BellCorsConfig default_cors_config() {
  BellCorsConfig cors;
  cors.enabled = true;
  cors.origin = {"null"};
  cors.methods = {"OPTIONS"};
  return cors;
}

// One two-number list per member, in declaration order: bg gets {160, 90}, and avatar and persona
// each get {96, 144}.
BellThumbnailsDimensionsConfig default_thumbnail_dimensions() {
  return {{160, 90}, {96, 144}, {96, 144}};
}

// Every payload member not assigned here keeps its in-struct initializer. For example listen,
// basicAuthMode, heartbeatInterval, the ssl, requestProxy, logging and sso records, and the
// remaining flags start false, zero or empty.
BellConfigPayload default_config_payload() {
  BellConfigPayload p;
  p.port = 8000;
  p.listen_address = default_listen_address();
  // Positional over ipv4, ipv6: the IPv4 flag is on and the IPv6 flag is off.
  p.protocol = {true, false};
  p.basic_auth_user = default_basic_auth_user();
  p.whitelist_mode = true;
  p.whitelist = {"::1", "127.0.0.1"};
  p.cors = default_cors_config();
  // Only the common section is set member by member; chat is replaced whole on the next line.
  p.backups.common.number_of_backups = 50;
  // Positional in declaration order: enabled true, checkIntegrity true, maxTotalBackups -1,
  // throttleInterval 10000.
  p.backups.chat = {true, true, -1, 10000};
  // Positional in declaration order: enabled, format, quality, then the dimensions record built
  // above.
  p.thumbnails = {true, "jpg", 95, default_thumbnail_dimensions()};
  p.browser_launch_enabled = true;
  p.browser_type = "default";
  p.session_timeout = -1;
  p.enable_server_plugins_auto_update = true;
  p.prompt_placeholder = "[Start a new chat]";
  p.enable_downloadable_tokenizers = true;
  return p;
}

template <>
const RecordSpec<BellDualStackAddress>& records::record_spec<BellDualStackAddress>() {
  using R = BellDualStackAddress;
  // A function-local static, so it is built once on the first call (the language makes that first
  // construction thread-safe) and returned by reference for the rest of the program. The quoted
  // string is the key in the JSON, so renaming a member does not change the JSON as long as the
  // key string stays the same.
  static const RecordSpec<R> layout{
      "BellDualStackAddress",
      blank<R>,
      {make_field<&R::ipv4, Text, R>("ipv4", req), make_field<&R::ipv6, Text, R>("ipv6", req)}};
  return layout;
}

template <>
const RecordSpec<BellDualStackProtocol>& records::record_spec<BellDualStackProtocol>() {
  using R = BellDualStackProtocol;
  static const RecordSpec<R> layout{"BellDualStackProtocol",
                                  blank<R>,
                                  {make_field<&R::ipv4, Boolean, R>("ipv4", req),
                                   make_field<&R::ipv6, Boolean, R>("ipv6", req)}};
  return layout;
}

template <>
const RecordSpec<BellBasicAuthUser>& records::record_spec<BellBasicAuthUser>() {
  using R = BellBasicAuthUser;
  // Both keys are required text. The default user from default_basic_auth_user applies only when
  // the payload leaves out basicAuthUser entirely, never to a partial object.
  static const RecordSpec<R> layout{"BellBasicAuthUser",
                                  blank<R>,
                                  {make_field<&R::username, Text, R>("username", req),
                                   make_field<&R::password, Text, R>("password", req)}};
  return layout;
}

template <>
const RecordSpec<BellCorsConfig>& records::record_spec<BellCorsConfig>() {
  using R = BellCorsConfig;
  // Six keys are required. maxAge alone is marked optional and typed Optional<I64>, matching the
  // std::optional member.
  static const RecordSpec<R> layout{
      "BellCorsConfig",
      blank<R>,
      {make_field<&R::enabled, Boolean, R>("enabled", req),
       make_field<&R::origin, List<Text>, R>("origin", req),
       make_field<&R::methods, List<Text>, R>("methods", req),
       make_field<&R::allowed_headers, List<Text>, R>("allowedHeaders", req),
       make_field<&R::exposed_headers, List<Text>, R>("exposedHeaders", req),
       make_field<&R::credentials, Boolean, R>("credentials", req),
       make_field<&R::max_age, Optional<I64>, R>("maxAge", Absence::optional)}};
  return layout;
}

template <>
const RecordSpec<BellRequestProxyConfig>& records::record_spec<BellRequestProxyConfig>() {
  using R = BellRequestProxyConfig;
  // All three keys are required, so an object carrying only "enabled" is not complete. The
  // disabled, empty default in default_config_payload covers only a payload that omits
  // requestProxy as a whole.
  static const RecordSpec<R> layout{"BellRequestProxyConfig",
                                  blank<R>,
                                  {make_field<&R::enabled, Boolean, R>("enabled", req),
                                   make_field<&R::url, Text, R>("url", req),
                                   make_field<&R::bypass, List<Text>, R>("bypass", req)}};
  return layout;
}

template <>
const RecordSpec<BellBackupsCommonConfig>& records::record_spec<BellBackupsCommonConfig>() {
  using R = BellBackupsCommonConfig;
  static const RecordSpec<R> layout{
      "BellBackupsCommonConfig",
      blank<R>,
      {make_field<&R::number_of_backups, I64, R>("numberOfBackups", req)}};
  return layout;
}

template <>
const RecordSpec<BellBackupsChatConfig>& records::record_spec<BellBackupsChatConfig>() {
  using R = BellBackupsChatConfig;
  // All four keys are required here. The -1 and 10000 defaults belong to default_config_payload,
  // not to this layout.
  static const RecordSpec<R> layout{
      "BellBackupsChatConfig",
      blank<R>,
      {make_field<&R::enabled, Boolean, R>("enabled", req),
       make_field<&R::check_integrity, Boolean, R>("checkIntegrity", req),
       make_field<&R::max_total_backups, I64, R>("maxTotalBackups", req),
       make_field<&R::throttle_interval, I64, R>("throttleInterval", req)}};
  return layout;
}

template <>
const RecordSpec<BellBackupsConfig>& records::record_spec<BellBackupsConfig>() {
  using R = BellBackupsConfig;
  // Nested<...> reads the values under "common" and "chat" through those records' own layouts, so
  // both inner objects must be complete.
  static const RecordSpec<R> layout{
      "BellBackupsConfig",
      blank<R>,
      {make_field<&R::common, Nested<BellBackupsCommonConfig>, R>("common", req),
       make_field<&R::chat, Nested<BellBackupsChatConfig>, R>("chat", req)}};
  return layout;
}

template <>
const RecordSpec<BellThumbnailsDimensionsConfig>&
records::record_spec<BellThumbnailsDimensionsConfig>() {
  using R = BellThumbnailsDimensionsConfig;
  // Each key is declared as a plain integer list; this layout itself names no length, although the
  // defaults hold two numbers each.
  static const RecordSpec<R> layout{"BellThumbnailsDimensionsConfig",
                                  blank<R>,
                                  {make_field<&R::bg, List<I64>, R>("bg", req),
                                   make_field<&R::avatar, List<I64>, R>("avatar", req),
                                   make_field<&R::persona, List<I64>, R>("persona", req)}};
  return layout;
}

template <>
const RecordSpec<BellThumbnailsConfig>& records::record_spec<BellThumbnailsConfig>() {
  using R = BellThumbnailsConfig;
  // dimensions nests another strict layout, so a thumbnails object also needs a complete
  // dimensions object with bg, avatar and persona.
  static const RecordSpec<R> layout{
      "BellThumbnailsConfig",
      blank<R>,
      {make_field<&R::enabled, Boolean, R>("enabled", req),
       make_field<&R::format, Text, R>("format", req),
       make_field<&R::quality, I64, R>("quality", req),
       make_field<&R::dimensions, Nested<BellThumbnailsDimensionsConfig>, R>("dimensions", req)}};
  return layout;
}

template <>
const RecordSpec<BellSslConfig>& records::record_spec<BellSslConfig>() {
  using R = BellSslConfig;
  // keyPassphrase and both paths are required even when enabled is false, because the layout
  // states no condition between keys.
  static const RecordSpec<R> layout{"BellSslConfig",
                                  blank<R>,
                                  {make_field<&R::enabled, Boolean, R>("enabled", req),
                                   make_field<&R::cert_path, Text, R>("certPath", req),
                                   make_field<&R::key_path, Text, R>("keyPath", req),
                                   make_field<&R::key_passphrase, Text, R>("keyPassphrase", req)}};
  return layout;
}

template <>
const RecordSpec<BellHostWhitelistConfig>& records::record_spec<BellHostWhitelistConfig>() {
  using R = BellHostWhitelistConfig;
  static const RecordSpec<R> layout{"BellHostWhitelistConfig",
                                  blank<R>,
                                  {make_field<&R::enabled, Boolean, R>("enabled", req),
                                   make_field<&R::scan, Boolean, R>("scan", req),
                                   make_field<&R::hosts, List<Text>, R>("hosts", req)}};
  return layout;
}

template <>
const RecordSpec<BellLoggingConfig>& records::record_spec<BellLoggingConfig>() {
  using R = BellLoggingConfig;
  static const RecordSpec<R> layout{
      "BellLoggingConfig",
      blank<R>,
      {make_field<&R::enable_access_log, Boolean, R>("enableAccessLog", req),
       make_field<&R::min_log_level, I64, R>("minLogLevel", req)}};
  return layout;
}

template <>
const RecordSpec<BellPerformanceConfig>& records::record_spec<BellPerformanceConfig>() {
  using R = BellPerformanceConfig;
  // memoryCacheCapacity is declared Text, matching its string member, not an integer kind.
  static const RecordSpec<R> layout{
      "BellPerformanceConfig",
      blank<R>,
      {make_field<&R::lazy_load_characters, Boolean, R>("lazyLoadCharacters", req),
       make_field<&R::memory_cache_capacity, Text, R>("memoryCacheCapacity", req),
       make_field<&R::use_disk_cache, Boolean, R>("useDiskCache", req)}};
  return layout;
}

template <>
const RecordSpec<BellCacheBusterConfig>& records::record_spec<BellCacheBusterConfig>() {
  using R = BellCacheBusterConfig;
  static const RecordSpec<R> layout{
      "BellCacheBusterConfig",
      blank<R>,
      {make_field<&R::enabled, Boolean, R>("enabled", req),
       make_field<&R::user_agent_pattern, Text, R>("userAgentPattern", req)}};
  return layout;
}

template <>
const RecordSpec<BellSsoConfig>& records::record_spec<BellSsoConfig>() {
  using R = BellSsoConfig;
  static const RecordSpec<R> layout{
      "BellSsoConfig",
      blank<R>,
      {make_field<&R::authelia_auth, Boolean, R>("autheliaAuth", req),
       make_field<&R::authentik_auth, Boolean, R>("authentikAuth", req)}};
  return layout;
}

template <>
const RecordSpec<BellExtensionsConfig>& records::record_spec<BellExtensionsConfig>() {
  using R = BellExtensionsConfig;
  static const RecordSpec<R> layout{"BellExtensionsConfig",
                                  blank<R>,
                                  {make_field<&R::enabled, Boolean, R>("enabled", req),
                                   make_field<&R::auto_update, Boolean, R>("autoUpdate", req)}};
  return layout;
}

template <>
const RecordSpec<BellConfigPayload>& records::record_spec<BellConfigPayload>() {
  using R = BellConfigPayload;
  // Starts from default_config_payload instead of blank and marks every key def, so a key left out
  // keeps the value assigned there. A nested key that is present is still read by its strict inner
  // layout. For example, a "cors" object without "credentials" is not completed from
  // default_cors_config.
  static const RecordSpec<R> layout{
      "BellConfigPayload",
      default_config_payload,
      {
          make_field<&R::port, I64, R>("port", def),
          make_field<&R::listen, Boolean, R>("listen", def),
          make_field<&R::listen_address, Nested<BellDualStackAddress>, R>("listenAddress", def),
          make_field<&R::protocol, Nested<BellDualStackProtocol>, R>("protocol", def),
          make_field<&R::basic_auth_mode, Boolean, R>("basicAuthMode", def),
          make_field<&R::enable_user_accounts, Boolean, R>("enableUserAccounts", def),
          make_field<&R::enable_discreet_login, Boolean, R>("enableDiscreetLogin", def),
          make_field<&R::per_user_basic_auth, Boolean, R>("perUserBasicAuth", def),
          make_field<&R::basic_auth_user, Nested<BellBasicAuthUser>, R>("basicAuthUser", def),
          make_field<&R::whitelist_mode, Boolean, R>("whitelistMode", def),
          make_field<&R::whitelist, List<Text>, R>("whitelist", def),
          make_field<&R::cors, Nested<BellCorsConfig>, R>("cors", def),
          make_field<&R::request_proxy, Nested<BellRequestProxyConfig>, R>("requestProxy", def),
          make_field<&R::backups, Nested<BellBackupsConfig>, R>("backups", def),
          make_field<&R::thumbnails, Nested<BellThumbnailsConfig>, R>("thumbnails", def),
          make_field<&R::browser_launch_enabled, Boolean, R>("browserLaunchEnabled", def),
          make_field<&R::browser_type, Text, R>("browserType", def),
          make_field<&R::ssl, Nested<BellSslConfig>, R>("ssl", def),
          make_field<&R::dns_prefer_ipv6, Boolean, R>("dnsPreferIPv6", def),
          make_field<&R::heartbeat_interval, I64, R>("heartbeatInterval", def),
          make_field<&R::host_whitelist, Nested<BellHostWhitelistConfig>, R>("hostWhitelist", def),
          make_field<&R::whitelist_import_domains, List<Text>, R>("whitelistImportDomains", def),
          make_field<&R::session_timeout, I64, R>("sessionTimeout", def),
          make_field<&R::disable_csrf_protection, Boolean, R>("disableCsrfProtection", def),
          make_field<&R::security_override, Boolean, R>("securityOverride", def),
          make_field<&R::allow_keys_exposure, Boolean, R>("allowKeysExposure", def),
          make_field<&R::skip_content_check, Boolean, R>("skipContentCheck", def),
          make_field<&R::logging, Nested<BellLoggingConfig>, R>("logging", def),
          make_field<&R::performance, Nested<BellPerformanceConfig>, R>("performance", def),
          make_field<&R::cache_buster, Nested<BellCacheBusterConfig>, R>("cacheBuster", def),
          make_field<&R::sso, Nested<BellSsoConfig>, R>("sso", def),
          make_field<&R::extensions, Nested<BellExtensionsConfig>, R>("extensions", def),
          make_field<&R::enable_server_plugins, Boolean, R>("enableServerPlugins", def),
          make_field<&R::enable_server_plugins_auto_update, Boolean, R>(
              "enableServerPluginsAutoUpdate", def),
          make_field<&R::enable_cors_proxy, Boolean, R>("enableCorsProxy", def),
          make_field<&R::prompt_placeholder, Text, R>("promptPlaceholder", def),
          make_field<&R::enable_downloadable_tokenizers, Boolean, R>("enableDownloadableTokenizers",
                                                                     def),
      }};
  return layout;
}

// Reads the top value through the same Nested<BellConfigPayload> path that a payload field would
// take, so the inner layouts and absence rules all apply.
std::expected<BellConfigPayload, std::string> read_bell_config_payload(const Json& value) {
  return records::read_from_value<records::Nested<BellConfigPayload>>(value);
}

// Routes generic read_value<T> callers to read_bell_config_payload, so both give the same result.
template <>
std::expected<BellConfigPayload, std::string> read_value<BellConfigPayload>(const Json& value) {
  return read_bell_config_payload(value);
}

// Hands the payload to write_record, the generic writer that works for any type that has a
// record_spec specialization.
std::string write_bell_config_payload(BellConfigPayload payload) { return write_record(payload); }

}  // namespace mbl
