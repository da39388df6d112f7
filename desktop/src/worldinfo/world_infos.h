#pragma once
// The world-info files of the default user: JSON files of the worlds
// folder, handled as opaque files (an import does not check the content).
#include <string>
#include <vector>

#include "lib/bridge.h"
#include "userdata/flat_folder_commands.h"

namespace mbl {

FileAnswer<Json> list_world_infos(App& app);
// The file's text; a file that is not valid UTF-8 is refused. A byte-order
// mark stays in the text.
FileAnswer<std::string> read_world_info(App& app, std::string file_name);
FileAnswer<void> import_world_info(App& app, std::string source_path);
FileAnswer<void> import_world_info_from_bytes(App& app, Bytes bytes, std::string filename);
FileAnswer<void> delete_world_infos(App& app, std::vector<std::string> file_names);

}  // namespace mbl
