#pragma once
// Replacing the managed config.yaml with another known installation's
// default/config.yaml, whole.
#include <asio.hpp>

#include <expected>
#include <string>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

// One entry per known installation with a path whose default/config.yaml
// exists, in the settings' order; fails only when the settings read fails.
asio::awaitable<std::expected<Json, std::string>> list_config_migration_sources(App& app);

// Takes only a file the listing offers (compared with links and ".."
// resolved), and refuses the managed file itself as the source: a copy
// onto itself would only lose it.
asio::awaitable<std::expected<void, std::string>> migrate_bell_config(App& app,
                                                                     std::string source_path);

}  // namespace mbl
