#pragma once
// The three folders of the served application's default user that the
// user-data pages show. They are derived from the data root afresh on every
// call, so switching the data mode or the selected installation switches
// them too. Nothing here touches the disk.
#include <filesystem>

#include "lib/app.h"

namespace mbl {

// <data root>/default-user/characters: character cards, *.png, flat.
std::filesystem::path characters_dir(App& app);
// <data root>/default-user/worlds: world-info files, *.json, flat.
std::filesystem::path worlds_dir(App& app);
// <data root>/default-user/chats: one folder per character of *.jsonl files.
std::filesystem::path chats_dir(App& app);

}  // namespace mbl
