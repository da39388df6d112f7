/*
 * Binds the configuration commands to their frontend names. They cover reading, writing, locating
 * and opening the managed config file, reading and updating its options per version or globally,
 * and listing and running migrations. Every row injects the application. The per-version rows also
 * take a "version" argument. The quoted argument names are the keys a caller's request must use.
 */
#include "mossbell/bellconfig/bellconfig_commands.h"

#include "mossbell/bellconfig/config_file.h"
#include "mossbell/bellconfig/config_migration.h"
#include "mossbell/bellconfig/options_commands.h"

namespace mbl {

void register_bellconfig_commands(CommandTable& table) {
  table.add_async("read_mossbell_config", read_mossbell_config, inject::app,
                  arg<std::string>("version"));
  table.add_async("write_mossbell_config", write_mossbell_config, inject::app,
                  arg<std::string>("version"), arg<std::string>("content"));
  // Locating and opening the file are registered with add_sync, while reads and writes of its
  // contents and options are registered with add_async.
  table.add_sync("get_mossbell_config_path", get_mossbell_config_path, inject::app,
                 arg<std::string>("version"));
  table.add_sync("open_mossbell_config_file", open_mossbell_config_file, inject::app,
                 arg<std::string>("version"));
  table.add_sync("open_mossbell_global_config_file", open_mossbell_global_config_file,
                 inject::app);
  table.add_async("get_mossbell_config_options", get_mossbell_config_options, inject::app,
                  arg<std::string>("version"));
  table.add_async("get_mossbell_global_config_options", get_mossbell_global_config_options,
                  inject::app);
  // The payload arrives under the key "config" and is converted to BellConfigPayload by the table
  // before the command runs.
  table.add_async("update_mossbell_config_options", update_mossbell_config_options,
                  inject::app, arg<std::string>("version"), arg<BellConfigPayload>("config"));
  table.add_async("update_mossbell_global_config_options",
                  update_mossbell_global_config_options, inject::app,
                  arg<BellConfigPayload>("config"));
  // Listing sources needs only the injected application and no arguments.
  table.add_async("list_config_migration_sources", list_config_migration_sources, inject::app);
  table.add_async("migrate_bell_config", migrate_bell_config, inject::app,
                  arg<std::string>("sourcePath"));
}

}  // namespace mbl
