#pragma once
// Whether one walked entry is the package.json of a MossBell installation
// the launcher does not know yet; such a find is announced at once.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"

namespace mbl {

// A package.json larger than this is not read.
inline constexpr std::uintmax_t kMaxScannedPackageBytes = 6144;

// The installation path when `entry` is a new installation's package.json;
// emits the found event for it.
std::optional<std::string> detect_installation(App& app, const std::filesystem::path& entry,
                                               const std::vector<std::string>& known_paths,
                                               const std::string& prefix);

}  // namespace mbl
