/*
 * Translates between the YAML text of config.yaml and the flat BellConfigPayload that the frontend
 * edits. Reading parses the whole document and requires a mapping root. It then fills the payload
 * through per-type rules that fall back to defaults when a key or section is missing or has the
 * wrong type. Writing goes back into an existing YamlNode tree: each key is set in place or
 * appended, and sections are created as needed. Keys the payload does not cover are left as they
 * are. apply_config_options writes the server and feature groups only for the global scope.
 */
#include "mossbell/bellconfig/config_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "mossbell/bellconfig/default_config.h"

namespace mbl {

// Chinese-only error, returned when the text parses but its root is a scalar or a sequence.
const std::string_view kRootNotMappingText = "配置文件格式无效，根节点必须是对象";

namespace {

using Step = std::expected<void, std::string>;
using Strings = std::vector<std::string>;
using Ints = std::vector<std::int64_t>;

// ---- reading: one rule per type; `section` is nullptr when the section
// is absent or not a mapping, and then the "section absent" value counts.

const YamlNode* section(const YamlNode* parent, std::string_view key) {
  // A null parent yields nullptr. Nested lookups such as section(section(root, "backups"),
  // "common") therefore yield nullptr when an outer section is missing.
  const YamlNode* value = parent ? parent->find(key) : nullptr;
  // A key whose value is a scalar or a list is treated the same as an absent section.
  return value && value->is_mapping() ? value : nullptr;
}

const YamlNode* leaf(const YamlNode* section, std::string_view key) {
  return section ? section->find(key) : nullptr;
}

std::int64_t integer(const YamlNode* sec, std::string_view key, std::int64_t read,
                     std::int64_t absent) {
  // With the section present, a missing or non-integer key gives read; without the section, the
  // result is absent. Example: integer(nullptr, k, 8000, 0) returns 0.
  return sec ? yaml_get_or(*sec, key, read) : absent;
}
std::int64_t integer(const YamlNode* sec, std::string_view key, std::int64_t read) {
  // The short form uses one default whether the key or the whole section is missing.
  return integer(sec, key, read, read);
}

bool flag(const YamlNode* sec, std::string_view key, bool read, bool absent) {
  if (!sec) return absent;
  const YamlNode* value = leaf(sec, key);
  // A value that as_bool rejects, such as a string, falls back to read, just like a missing key.
  return (value ? value->as_bool() : std::nullopt).value_or(read);
}
bool flag(const YamlNode* sec, std::string_view key, bool read) {
  return flag(sec, key, read, read);
}

std::string text(const YamlNode* sec, std::string_view key, std::string_view read,
                 std::string_view absent) {
  if (!sec) return std::string(absent);
  const YamlNode* value = leaf(sec, key);
  // Only a string node counts; a number or boolean under a text key yields the default.
  return value && value->is_string() ? value->text : std::string(read);
}
std::string text(const YamlNode* sec, std::string_view key, std::string_view read) {
  return text(sec, key, read, read);
}

Strings texts(const YamlNode* sec, std::string_view key, const Strings& read) {
  // Unlike integer, flag and text, the list readers have no separate absent default, because a
  // null section reads as a missing key.
  const YamlNode* value = leaf(sec, key);
  if (!value || !value->is_sequence()) return read;
  Strings out;
  for (const auto& item : value->items)
    if (item.is_string()) out.push_back(item.text);
  return out;
}

Ints integers(const YamlNode* sec, std::string_view key, const Ints& read) {
  const YamlNode* value = leaf(sec, key);
  if (!value || !value->is_sequence()) return read;
  Ints out;
  for (const auto& item : value->items)
    if (auto number = item.as_int64()) out.push_back(*number);
  // An empty result falls back to the default. For example, both [] and ["x"] under bg read as
  // {160, 90}.
  return out.empty() ? read : out;
}

std::optional<std::int64_t> integer_or_null(const YamlNode* sec, std::string_view key) {
  const YamlNode* value = leaf(sec, key);
  // This reader has no default: a missing key, a null section or a value that as_int64 rejects
  // gives nullopt. The writer turns nullopt back into a YAML null.
  return value ? value->as_int64() : std::nullopt;
}

void read_network(const YamlNode* root, BellConfigPayload& p) {
  // root is never null here, because read_config_options passes the parsed document, so the
  // top-level keys always use their single default.
  p.port = integer(root, "port", 8000);
  p.listen = flag(root, "listen", false);
  const YamlNode* address = section(root, "listenAddress");
  p.listen_address.ipv4 = text(address, "ipv4", "0.0.0.0");
  p.listen_address.ipv6 = text(address, "ipv6", "[::]");
  const YamlNode* protocol = section(root, "protocol");
  p.protocol.ipv4 = flag(protocol, "ipv4", true);
  p.protocol.ipv6 = flag(protocol, "ipv6", false);
  p.basic_auth_mode = flag(root, "basicAuthMode", false);
  p.enable_user_accounts = flag(root, "enableUserAccounts", false);
  p.enable_discreet_login = flag(root, "enableDiscreetLogin", false);
  p.per_user_basic_auth = flag(root, "perUserBasicAuth", false);
  const YamlNode* user = section(root, "basicAuthUser");
  p.basic_auth_user.username = text(user, "username", "user");
  p.basic_auth_user.password = text(user, "password", kDefaultBasicAuthPassword);
  p.whitelist_mode = flag(root, "whitelistMode", true);
  // A root without whitelist, or with a non-list value there, gets the two loopback addresses.
  p.whitelist = texts(root, "whitelist", {"::1", "127.0.0.1"});
}

void read_cors_and_proxy(const YamlNode* root, BellConfigPayload& p) {
  const YamlNode* cors = section(root, "cors");
  p.cors.enabled = flag(cors, "enabled", true);
  p.cors.origin = texts(cors, "origin", {"null"});
  p.cors.methods = texts(cors, "methods", {"OPTIONS"});
  p.cors.allowed_headers = texts(cors, "allowedHeaders", {});
  p.cors.exposed_headers = texts(cors, "exposedHeaders", {});
  p.cors.credentials = flag(cors, "credentials", false);
  p.cors.max_age = integer_or_null(cors, "maxAge");
  const YamlNode* proxy = section(root, "requestProxy");
  p.request_proxy.enabled = flag(proxy, "enabled", false);
  // An absent requestProxy section, or a url that is not a string, gives an empty url.
  p.request_proxy.url = text(proxy, "url", "");
  p.request_proxy.bypass = texts(proxy, "bypass", {});
}

void read_backups_and_thumbnails(const YamlNode* root, BellConfigPayload& p) {
  const YamlNode* backups = section(root, "backups");
  // common is looked up inside backups; if either section is missing, the count is 50.
  p.backups.common.number_of_backups = integer(section(backups, "common"), "numberOfBackups", 50);
  const YamlNode* chat = section(backups, "chat");
  p.backups.chat.enabled = flag(chat, "enabled", true);
  p.backups.chat.check_integrity = flag(chat, "checkIntegrity", true);
  p.backups.chat.max_total_backups = integer(chat, "maxTotalBackups", -1);
  p.backups.chat.throttle_interval = integer(chat, "throttleInterval", 10000);
  const YamlNode* thumbnails = section(root, "thumbnails");
  p.thumbnails.enabled = flag(thumbnails, "enabled", true);
  p.thumbnails.format = text(thumbnails, "format", "jpg");
  p.thumbnails.quality = integer(thumbnails, "quality", 95);
  const YamlNode* dimensions = section(thumbnails, "dimensions");
  p.thumbnails.dimensions.bg = integers(dimensions, "bg", {160, 90});
  p.thumbnails.dimensions.avatar = integers(dimensions, "avatar", {96, 144});
  p.thumbnails.dimensions.persona = integers(dimensions, "persona", {96, 144});
  const YamlNode* browser = section(root, "browserLaunch");
  p.browser_launch_enabled = flag(browser, "enabled", true);
  p.browser_type = text(browser, "browser", "default");
}

// Where the two default columns differ: a present section takes the
// served application's own values, an absent one the empty values.
void read_server(const YamlNode* root, BellConfigPayload& p) {
  const YamlNode* ssl = section(root, "ssl");
  p.ssl.enabled = flag(ssl, "enabled", false);
  // Example: an ssl section without certPath reads as ./certs/cert.pem, while a file with no ssl
  // section reads as an empty path.
  p.ssl.cert_path = text(ssl, "certPath", "./certs/cert.pem", "");
  p.ssl.key_path = text(ssl, "keyPath", "./certs/privkey.pem", "");
  p.ssl.key_passphrase = text(ssl, "keyPassphrase", "");
  p.dns_prefer_ipv6 = flag(root, "dnsPreferIPv6", false);
  p.heartbeat_interval = integer(root, "heartbeatInterval", 0);
  const YamlNode* hosts = section(root, "hostWhitelist");
  p.host_whitelist.enabled = flag(hosts, "enabled", false);
  // scan defaults to true inside a present hostWhitelist section, but to false when the section is
  // absent.
  p.host_whitelist.scan = flag(hosts, "scan", true, false);
  p.host_whitelist.hosts = texts(hosts, "hosts", {});
  p.whitelist_import_domains = texts(root, "whitelistImportDomains", {});
  p.session_timeout = integer(root, "sessionTimeout", -1);
  p.disable_csrf_protection = flag(root, "disableCsrfProtection", false);
  p.security_override = flag(root, "securityOverride", false);
  p.allow_keys_exposure = flag(root, "allowKeysExposure", false);
  p.skip_content_check = flag(root, "skipContentCheck", false);
}

void read_features(const YamlNode* root, BellConfigPayload& p) {
  const YamlNode* logging = section(root, "logging");
  // The same split applies: true when logging exists without the key, false when there is no
  // logging section.
  p.logging.enable_access_log = flag(logging, "enableAccessLog", true, false);
  p.logging.min_log_level = integer(logging, "minLogLevel", 0);
  const YamlNode* performance = section(root, "performance");
  p.performance.lazy_load_characters = flag(performance, "lazyLoadCharacters", false);
  p.performance.memory_cache_capacity = text(performance, "memoryCacheCapacity", "100mb", "");
  p.performance.use_disk_cache = flag(performance, "useDiskCache", true, false);
  const YamlNode* buster = section(root, "cacheBuster");
  p.cache_buster.enabled = flag(buster, "enabled", false);
  p.cache_buster.user_agent_pattern = text(buster, "userAgentPattern", "");
  const YamlNode* sso = section(root, "sso");
  p.sso.authelia_auth = flag(sso, "autheliaAuth", false);
  p.sso.authentik_auth = flag(sso, "authentikAuth", false);
  const YamlNode* extensions = section(root, "extensions");
  // Both extension flags default to true only when the extensions section exists.
  p.extensions.enabled = flag(extensions, "enabled", true, false);
  p.extensions.auto_update = flag(extensions, "autoUpdate", true, false);
  p.enable_server_plugins = flag(root, "enableServerPlugins", false);
  // Unlike enableServerPlugins, the auto-update flag defaults to true when the key is missing.
  p.enable_server_plugins_auto_update = flag(root, "enableServerPluginsAutoUpdate", true);
  p.enable_cors_proxy = flag(root, "enableCorsProxy", false);
  p.prompt_placeholder = text(root, "promptPlaceholder", "[Start a new chat]");
  p.enable_downloadable_tokenizers = flag(root, "enableDownloadableTokenizers", true);
}

// ---- writing

YamlNode strings_node(const Strings& values) {
  // Builds a fresh list node, so writing replaces a whole sequence instead of merging with the old
  // items.
  std::vector<YamlNode> items;
  for (const auto& v : values) items.push_back(YamlNode::string(v));
  return YamlNode::sequence(std::move(items));
}

// Items are written as integer nodes in payload order, and an empty list writes an empty sequence.
YamlNode integers_node(const Ints& values) {
  std::vector<YamlNode> items;
  for (const auto v : values) items.push_back(YamlNode::integer(v));
  return YamlNode::sequence(std::move(items));
}

// Gets the section (appended when absent) and sets its leaves. The section
// is not kept past `fill`: setting a key on its parent may move it.
Step in_section(YamlNode& parent, std::string_view key, const std::function<Step(YamlNode&)>& fill) {
  // yaml_get appends an empty mapping for a missing key. It fails when the key holds a
  // non-mapping, and that failure ends the step.
  auto sec = yaml_get(parent, key);
  if (!sec) return std::unexpected(std::move(sec.error()));
  return fill(**sec);
}

Step write_network(YamlNode& root, const BellConfigPayload& c) {
  // New keys are appended in this order, while keys already in the file keep their position.
  yaml_set(root, "port", YamlNode::integer(c.port));
  yaml_set(root, "listen", YamlNode::boolean(c.listen));
  // A failing section returns early, but keys set earlier in this step, such as port and listen,
  // stay changed in root.
  if (auto s = in_section(root, "listenAddress", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "ipv4", YamlNode::string(c.listen_address.ipv4));
        yaml_set(sec, "ipv6", YamlNode::string(c.listen_address.ipv6));
        return {};
      }); !s)
    return s;
  if (auto s = in_section(root, "protocol", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "ipv4", YamlNode::boolean(c.protocol.ipv4));
        yaml_set(sec, "ipv6", YamlNode::boolean(c.protocol.ipv6));
        return {};
      }); !s)
    return s;
  yaml_set(root, "basicAuthMode", YamlNode::boolean(c.basic_auth_mode));
  yaml_set(root, "enableUserAccounts", YamlNode::boolean(c.enable_user_accounts));
  yaml_set(root, "enableDiscreetLogin", YamlNode::boolean(c.enable_discreet_login));
  yaml_set(root, "perUserBasicAuth", YamlNode::boolean(c.per_user_basic_auth));
  if (auto s = in_section(root, "basicAuthUser", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "username", YamlNode::string(c.basic_auth_user.username));
        yaml_set(sec, "password", YamlNode::string(c.basic_auth_user.password));
        return {};
      }); !s)
    return s;
  yaml_set(root, "whitelistMode", YamlNode::boolean(c.whitelist_mode));
  yaml_set(root, "whitelist", strings_node(c.whitelist));
  return {};
}

Step write_cors_and_proxy(YamlNode& root, const BellConfigPayload& c) {
  if (auto s = in_section(root, "cors", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "enabled", YamlNode::boolean(c.cors.enabled));
        yaml_set(sec, "origin", strings_node(c.cors.origin));
        yaml_set(sec, "methods", strings_node(c.cors.methods));
        yaml_set(sec, "allowedHeaders", strings_node(c.cors.allowed_headers));
        yaml_set(sec, "exposedHeaders", strings_node(c.cors.exposed_headers));
        yaml_set(sec, "credentials", YamlNode::boolean(c.cors.credentials));
        // An absent maxAge is written as an explicit YAML null; the key is not removed.
        yaml_set(sec, "maxAge",
                 c.cors.max_age ? YamlNode::integer(*c.cors.max_age) : YamlNode::null());
        return {};
      }); !s)
    return s;
  // The requestProxy result is the step's result, so its failure reaches apply_config_options.
  return in_section(root, "requestProxy", [&](YamlNode& sec) -> Step {
    yaml_set(sec, "enabled", YamlNode::boolean(c.request_proxy.enabled));
    yaml_set(sec, "url", YamlNode::string(c.request_proxy.url));
    yaml_set(sec, "bypass", strings_node(c.request_proxy.bypass));
    return {};
  });
}

Step write_backups(YamlNode& root, const BellConfigPayload& c) {
  return in_section(root, "backups", [&](YamlNode& backups) -> Step {
    // backups is fetched first, then common and chat inside it; a non-mapping value at any of
    // these levels stops the step.
    if (auto s = in_section(backups, "common", [&](YamlNode& sec) -> Step {
          yaml_set(sec, "numberOfBackups", YamlNode::integer(c.backups.common.number_of_backups));
          return {};
        }); !s)
      return s;
    return in_section(backups, "chat", [&](YamlNode& sec) -> Step {
      const auto& chat = c.backups.chat;
      yaml_set(sec, "enabled", YamlNode::boolean(chat.enabled));
      yaml_set(sec, "checkIntegrity", YamlNode::boolean(chat.check_integrity));
      yaml_set(sec, "maxTotalBackups", YamlNode::integer(chat.max_total_backups));
      yaml_set(sec, "throttleInterval", YamlNode::integer(chat.throttle_interval));
      return {};
    });
  });
}

Step write_thumbnails_and_browser(YamlNode& root, const BellConfigPayload& c) {
  if (auto s = in_section(root, "thumbnails", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "enabled", YamlNode::boolean(c.thumbnails.enabled));
        yaml_set(sec, "format", YamlNode::string(c.thumbnails.format));
        yaml_set(sec, "quality", YamlNode::integer(c.thumbnails.quality));
        // dimensions is written inside thumbnails, and its result becomes the thumbnails section's
        // result.
        return in_section(sec, "dimensions", [&](YamlNode& dims) -> Step {
          yaml_set(dims, "bg", integers_node(c.thumbnails.dimensions.bg));
          yaml_set(dims, "avatar", integers_node(c.thumbnails.dimensions.avatar));
          yaml_set(dims, "persona", integers_node(c.thumbnails.dimensions.persona));
          return {};
        });
      }); !s)
    return s;
  return in_section(root, "browserLaunch", [&](YamlNode& sec) -> Step {
    yaml_set(sec, "enabled", YamlNode::boolean(c.browser_launch_enabled));
    yaml_set(sec, "browser", YamlNode::string(c.browser_type));
    return {};
  });
}

// Runs only for the global scope; see apply_config_options.
Step write_server(YamlNode& root, const BellConfigPayload& c) {
  if (auto s = in_section(root, "ssl", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "enabled", YamlNode::boolean(c.ssl.enabled));
        yaml_set(sec, "certPath", YamlNode::string(c.ssl.cert_path));
        yaml_set(sec, "keyPath", YamlNode::string(c.ssl.key_path));
        yaml_set(sec, "keyPassphrase", YamlNode::string(c.ssl.key_passphrase));
        return {};
      }); !s)
    return s;
  yaml_set(root, "dnsPreferIPv6", YamlNode::boolean(c.dns_prefer_ipv6));
  yaml_set(root, "heartbeatInterval", YamlNode::integer(c.heartbeat_interval));
  if (auto s = in_section(root, "hostWhitelist", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "enabled", YamlNode::boolean(c.host_whitelist.enabled));
        yaml_set(sec, "scan", YamlNode::boolean(c.host_whitelist.scan));
        yaml_set(sec, "hosts", strings_node(c.host_whitelist.hosts));
        return {};
      }); !s)
    return s;
  yaml_set(root, "whitelistImportDomains", strings_node(c.whitelist_import_domains));
  yaml_set(root, "sessionTimeout", YamlNode::integer(c.session_timeout));
  yaml_set(root, "disableCsrfProtection", YamlNode::boolean(c.disable_csrf_protection));
  yaml_set(root, "securityOverride", YamlNode::boolean(c.security_override));
  yaml_set(root, "allowKeysExposure", YamlNode::boolean(c.allow_keys_exposure));
  yaml_set(root, "skipContentCheck", YamlNode::boolean(c.skip_content_check));
  return {};
}

// Like write_server, this runs only for the global scope. It stops at the first section that holds
// a non-mapping value.
Step write_features(YamlNode& root, const BellConfigPayload& c) {
  if (auto s = in_section(root, "logging", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "enableAccessLog", YamlNode::boolean(c.logging.enable_access_log));
        yaml_set(sec, "minLogLevel", YamlNode::integer(c.logging.min_log_level));
        return {};
      }); !s)
    return s;
  if (auto s = in_section(root, "performance", [&](YamlNode& sec) -> Step {
        const auto& perf = c.performance;
        yaml_set(sec, "lazyLoadCharacters", YamlNode::boolean(perf.lazy_load_characters));
        yaml_set(sec, "memoryCacheCapacity", YamlNode::string(perf.memory_cache_capacity));
        yaml_set(sec, "useDiskCache", YamlNode::boolean(perf.use_disk_cache));
        return {};
      }); !s)
    return s;
  if (auto s = in_section(root, "cacheBuster", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "enabled", YamlNode::boolean(c.cache_buster.enabled));
        yaml_set(sec, "userAgentPattern", YamlNode::string(c.cache_buster.user_agent_pattern));
        return {};
      }); !s)
    return s;
  if (auto s = in_section(root, "sso", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "autheliaAuth", YamlNode::boolean(c.sso.authelia_auth));
        yaml_set(sec, "authentikAuth", YamlNode::boolean(c.sso.authentik_auth));
        return {};
      }); !s)
    return s;
  if (auto s = in_section(root, "extensions", [&](YamlNode& sec) -> Step {
        yaml_set(sec, "enabled", YamlNode::boolean(c.extensions.enabled));
        yaml_set(sec, "autoUpdate", YamlNode::boolean(c.extensions.auto_update));
        return {};
      }); !s)
    return s;
  yaml_set(root, "enableServerPlugins", YamlNode::boolean(c.enable_server_plugins));
  yaml_set(root, "enableServerPluginsAutoUpdate",
           YamlNode::boolean(c.enable_server_plugins_auto_update));
  yaml_set(root, "enableCorsProxy", YamlNode::boolean(c.enable_cors_proxy));
  yaml_set(root, "promptPlaceholder", YamlNode::string(c.prompt_placeholder));
  yaml_set(root, "enableDownloadableTokenizers",
           YamlNode::boolean(c.enable_downloadable_tokenizers));
  return {};
}

}  // namespace

std::int64_t yaml_get_or(const YamlNode& mapping, std::string_view key, std::int64_t fallback) {
  const YamlNode* value = mapping.find(key);
  // A present key whose value is not an integer also gives fallback.
  return (value ? value->as_int64() : std::nullopt).value_or(fallback);
}

void yaml_set(YamlNode& mapping, std::string_view key, YamlNode value) {
  // A key that find locates is overwritten in place and keeps its position. Otherwise a new key
  // and value pair is added at the end.
  if (YamlNode* existing = mapping.find(key)) {
    *existing = std::move(value);
    return;
  }
  mapping.entries.push_back({YamlNode::string(std::string(key)), std::move(value)});
}

std::expected<YamlNode*, std::string> yaml_get(YamlNode& mapping, std::string_view key) {
  YamlNode* value = mapping.find(key);
  if (!value) {
    mapping.entries.push_back({YamlNode::string(std::string(key)), YamlNode::mapping()});
    // The returned pointer refers into entries. Callers must finish with it before adding keys to
    // the same mapping.
    return &mapping.entries.back().value;
  }
  // A scalar or list under a section key is an error that names the key; for example, a string
  // under ssl gives "ssl 配置格式无效".
  if (!value->is_mapping()) return std::unexpected(fmt::format("{} 配置格式无效", key));
  return value;
}

std::expected<BellConfigPayload, std::string> read_config_options(std::string_view text) {
  auto document = parse_yaml_document(text);
  // The parser's message is always wrapped with the Chinese prefix, whatever language the settings
  // choose.
  if (!document) return std::unexpected(fmt::format("解析配置失败: {}", document.error()));
  if (!document->is_mapping()) return std::unexpected(std::string(kRootNotMappingText));
  const YamlNode* root = &*document;
  BellConfigPayload p;
  // Each reader fills its own fields of p from the same root, so their order does not change the
  // result.
  read_network(root, p);
  read_cors_and_proxy(root, p);
  read_backups_and_thumbnails(root, p);
  read_server(root, p);
  read_features(root, p);
  return p;
}

std::expected<void, std::string> apply_config_options(YamlNode& root,
                                                      const BellConfigPayload& config,
                                                      OptionScope scope) {
  // These four groups are written for both scopes. The first failing step stops the rest, though
  // keys it already set stay in root.
  for (const auto step : {write_network, write_cors_and_proxy, write_backups,
                          write_thumbnails_and_browser}) {
    if (auto done = step(root, config); !done) return done;
  }
  // A per-version update stops here, leaving ssl, logging, extensions and the other server and
  // feature keys as they are in the tree.
  if (scope == OptionScope::per_version) return {};
  for (const auto step : {write_server, write_features}) {
    if (auto done = step(root, config); !done) return done;
  }
  return {};
}

}  // namespace mbl
