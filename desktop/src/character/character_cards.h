#pragma once
// The character cards of the default user: PNG files of the characters
// folder, handled as opaque files (nothing here looks inside a PNG), and
// the reading of any file the user picked.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/bridge.h"
#include "userdata/flat_folder_commands.h"

namespace mbl {

FileAnswer<Json> list_character_card_pngs(App& app);
FileAnswer<Bytes> read_character_card_png(App& app, std::string file_name);
FileAnswer<void> import_character_card(App& app, std::string source_path);
FileAnswer<void> import_character_card_from_bytes(App& app, Bytes bytes, std::string filename);
FileAnswer<void> delete_character_cards(App& app, std::vector<std::string> file_names);

// The bytes of the regular file at `path` as sent (links followed), at most
// 64 MiB; anything else (a folder, a FIFO, a device) is "文件不存在".
FileAnswer<Bytes> read_local_file(App& app, std::string path);

}  // namespace mbl
