#pragma once
// The MossBell installations this launcher knows: the selected one, those
// in its list and those in its versions folder. Only these may be repaired
// with npm, and only their servers may be ended to free the server port.
#include <filesystem>
#include <vector>

#include "types/app_config.h"

namespace mbl {

// The item's folder: its path, or data/mossbell/<version> when that is empty.
std::filesystem::path installation_folder(const LocalBellItem& item);

// Every known installation folder (existing or not), each once.
std::vector<std::filesystem::path> known_installations(const AppConfig& settings);

// Whether `folder` names one of them (links and "." or ".." resolved).
bool is_known_installation(const AppConfig& settings, const std::filesystem::path& folder);

}  // namespace mbl
