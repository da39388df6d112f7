/*
 * Exposes the five world-info operations as asynchronous commands, each with the app injected and
 * its other arguments taken from named request fields.
 */
#include "worldinfo/worldinfo_commands.h"

#include "worldinfo/world_infos.h"

namespace mbl {

void register_worldinfo_commands(CommandTable& table) {
  table.add_async("list_world_infos", list_world_infos, inject::app);
  // The quoted names are the request's field names; renaming one breaks its callers.
  table.add_async("read_world_info", read_world_info, inject::app, arg<std::string>("fileName"));
  table.add_async("import_world_info", import_world_info, inject::app,
                  arg<std::string>("sourcePath"));
  table.add_async("import_world_info_from_bytes", import_world_info_from_bytes, inject::app,
                  arg<Bytes>("bytes"), arg<std::string>("filename"));
  table.add_async("delete_world_infos", delete_world_infos, inject::app,
                  arg<std::vector<std::string>>("fileNames"));
}

}  // namespace mbl
