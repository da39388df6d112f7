#pragma once
// Changing the selected installation, and bringing an installation that
// lives elsewhere into the versions folder as a link named after its
// version.
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <string>

#include "lib/app.h"
#include "types/settings_records.h"

namespace mbl {

// Stores the item as the selected installation once its folder exists.
asio::awaitable<std::expected<void, std::string>> switch_mossbell_version(App& app,
                                                                          LocalBellItem version);

// Links the folder of `package_json_path` as data/mossbell/<its version>
// and answers that version. Only a regular file of at most
// kMaxPackageJsonBytes is read.
asio::awaitable<std::expected<std::string, std::string>> link_existing_mossbell(
    App& app, std::string package_json_path);

inline constexpr std::uintmax_t kMaxPackageJsonBytes = 1u << 20;

}  // namespace mbl
