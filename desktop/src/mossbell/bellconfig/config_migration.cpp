#include "mossbell/bellconfig/config_migration.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "async/runtime.h"
#include "config/settings_store.h"
#include "mossbell/bellconfig/bellconfig_texts.h"
#include "mossbell/bellconfig/config_file.h"
#include "types/config_migration_source.h"
#include "utils/file_write.h"
#include "utils/language.h"
#include "utils/log.h"

namespace mbl {
namespace fs = std::filesystem;
using namespace bellconfig_texts;

namespace {

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The default/config.yaml of every installation in the settings' list that
// has one, in the list's order: what the listing offers and all that a
// migration may read.
struct Candidate {
  const LocalBellItem& item;
  fs::path file;
};

std::vector<Candidate> candidates(const AppConfig& config) {
  std::vector<Candidate> out;
  for (const auto& item : config.local_mossbell_list) {
    if (item.path.empty()) continue;
    fs::path file = fs::path(item.path) / "default" / "config.yaml";
    if (can_examine(file)) out.push_back({item, std::move(file)});
  }
  return out;
}

// The resolved form of `source` when it names one of the candidates; the
// frontend only ever sends a listed path, so anything else is refused
// before it is read.
std::optional<fs::path> listed_source(const fs::path& source, const AppConfig& config) {
  const fs::path wanted = resolved_path(source);
  for (const auto& candidate : candidates(config))
    if (resolved_path(candidate.file) == wanted) return wanted;
  return std::nullopt;
}

// Copies through a temporary file beside the target, like every rewrite of
// config.yaml, so that a failed copy leaves the old file whole.
std::expected<void, std::string> copy_over(const fs::path& source, const fs::path& target) {
  auto bytes = read_utf8_file(source);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto written = write_file_atomically(target, *bytes); !written)
    return std::unexpected(written.error().message());
  return {};
}

}  // namespace

asio::awaitable<std::expected<Json, std::string>> list_config_migration_sources(App& app) {
  auto load = [&app] { return load_app_config(app); };
  auto config = co_await spawn_blocking(app.runtime(), std::move(load));
  if (!config) co_return std::unexpected(std::move(config.error()));
  std::vector<ConfigMigrationSource> sources;
  for (const auto& [item, file] : candidates(*config))
    sources.push_back({path_as_text(file), item.path, item.version,
                       fmt::format("{} ({})", item.version, item.path)});
  co_return to_json(sources);
}

asio::awaitable<std::expected<void, std::string>> migrate_bell_config(App& app,
                                                                     std::string source_path) {
  const AppConfig config = load_app_config(app);
  const Lang lang = message_language(config.lang);
  if (!can_examine(source_path)) co_return std::unexpected(say(kSourceMissing, lang, source_path));
  const auto source = listed_source(source_path, config);
  if (!source) co_return std::unexpected(say(kSourceUnknown, lang, source_path));
  auto target = ensure_global_config_yaml(app);
  if (!target) co_return std::unexpected(std::move(target.error()));
  if (same_file(*source, *target)) co_return std::unexpected(say(kSourceIsTarget, lang, source_path));
  if (!can_examine(target->parent_path())) {
    std::error_code ec;
    fs::create_directories(target->parent_path(), ec);
    if (ec) co_return std::unexpected(say(kTargetDirFailed, lang, ec.message()));
  }
  if (auto copied = copy_over(*source, *target); !copied)
    co_return std::unexpected(say(kMigrationFailed, lang, copied.error()));
  LOG_INFO(log::kMossbell, fmt::runtime(kMigrated), source_path, path_as_text(*target));
  co_return std::expected<void, std::string>{};
}

}  // namespace mbl
