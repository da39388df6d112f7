#include "mossbell/bellconfig/options_commands.h"

#include "async/runtime.h"
#include "config/settings_store.h"
#include "mossbell/bellconfig/bellconfig_texts.h"
#include "mossbell/bellconfig/config_file.h"
#include "mossbell/bellconfig/config_options.h"
#include "utils/file_write.h"
#include "utils/language.h"
#include "utils/log.h"

namespace mbl {
namespace fs = std::filesystem;
using namespace bellconfig_texts;

namespace {

// The texts of one form of the commands.
struct Form {
  OptionScope scope;
  const Text& read_failed;
  const Text& parse_failed;
  const Text& serialize_failed;
  const Text& write_failed;
};

const Form kPerVersion{OptionScope::per_version, kReadFailed, kParseFailed, kSerializeFailed,
                       kWriteFailed};
const Form kGlobal{OptionScope::global, kReadFailedGlobal, kParseFailedGlobal,
                   kSerializeFailedGlobal, kWriteFailedGlobal};

asio::awaitable<std::expected<Json, std::string>> read_options(App& app, const Form& form) {
  const Lang lang = message_language(load_app_config(app).lang);
  auto read = [&app, &form, lang]() -> std::expected<BellConfigPayload, std::string> {
    auto path = ensure_global_config_yaml(app);
    if (!path) return std::unexpected(std::move(path.error()));
    auto text = read_utf8_file(*path);
    if (!text) return std::unexpected(say(form.read_failed, lang, text.error()));
    return read_config_options(*text);
  };
  auto done = co_await spawn_blocking(app.runtime(), std::move(read));
  if (!done) co_return std::unexpected(std::move(done.error()));
  if (!*done) co_return std::unexpected(std::move(done->error()));
  co_return to_json(**done);
}

// Read, change in memory, write whole: nothing on disk changes before the
// final write, which replaces the file through a temporary file.
std::expected<fs::path, std::string> rewrite_options(App& app, const BellConfigPayload& config,
                                                     const Form& form, Lang lang) {
  auto path = ensure_global_config_yaml(app);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_utf8_file(*path);
  if (!text) return std::unexpected(say(form.read_failed, lang, text.error()));
  auto document = parse_yaml_document(*text);
  if (!document) return std::unexpected(say(form.parse_failed, lang, document.error()));
  if (!document->is_mapping()) return std::unexpected(std::string(kRootNotMappingText));
  if (auto applied = apply_config_options(*document, config, form.scope); !applied)
    return std::unexpected(std::move(applied.error()));
  auto yaml = emit_yaml(*document);
  if (!yaml) return std::unexpected(say(form.serialize_failed, lang, yaml.error()));
  if (auto written = write_file_atomically(*path, *yaml); !written)
    return std::unexpected(say(form.write_failed, lang, written.error().message()));
  return path;
}

// The record carries passwords (basic auth, the SSL passphrase): only the
// one switch and the file's path are logged, never the record.
asio::awaitable<std::expected<Json, std::string>> update_options(App& app,
                                                                 BellConfigPayload config,
                                                                 const Form& form) {
  const Lang lang = message_language(load_app_config(app).lang);
  const bool global = form.scope == OptionScope::global;
  if (global) LOG_INFO(log::kMossbell, "{}", say(kSaveStarting, lang, config.dns_prefer_ipv6));
  auto rewrite = [&app, &config, &form, lang] { return rewrite_options(app, config, form, lang); };
  auto done = co_await spawn_blocking(app.runtime(), std::move(rewrite));
  if (!done) co_return std::unexpected(std::move(done.error()));
  if (!*done) co_return std::unexpected(std::move(done->error()));
  if (global) LOG_INFO(log::kMossbell, "{}", say(kSaved, lang, path_as_text(**done)));
  co_return to_json(config);
}

}  // namespace

asio::awaitable<std::expected<Json, std::string>> get_mossbell_config_options(App& app,
                                                                             std::string) {
  co_return co_await read_options(app, kPerVersion);
}

asio::awaitable<std::expected<Json, std::string>> get_mossbell_global_config_options(App& app) {
  co_return co_await read_options(app, kGlobal);
}

asio::awaitable<std::expected<Json, std::string>> update_mossbell_config_options(
    App& app, std::string, BellConfigPayload config) {
  co_return co_await update_options(app, std::move(config), kPerVersion);
}

asio::awaitable<std::expected<Json, std::string>> update_mossbell_global_config_options(
    App& app, BellConfigPayload config) {
  co_return co_await update_options(app, std::move(config), kGlobal);
}

}  // namespace mbl
