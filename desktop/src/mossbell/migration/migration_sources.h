#pragma once
// The installations whose data folder the resource migration may read: the
// ones its listing offers, and no other folder, whatever the caller sends.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "types/app_config.h"

namespace mbl {

struct ListedDataFolder {
  const LocalBellItem& item;
  std::filesystem::path data;  // <item's path>/data, a folder
};

// Every item of the settings' list with a path whose data folder exists,
// in the list's order (duplicates kept).
std::vector<ListedDataFolder> listed_data_folders(const AppConfig& config);

// The first of `paths` that names no listed data folder, compared with
// links, "." and ".." resolved on both sides.
std::optional<std::string> first_unlisted_source(const std::vector<std::string>& paths,
                                                 const AppConfig& config);

}  // namespace mbl
