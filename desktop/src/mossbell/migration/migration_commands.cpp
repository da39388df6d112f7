/*
 * Registers the three resource-migration commands in the command table, each run asynchronously.
 * For each command the app is injected first, and the caller's named arguments follow in the same
 * order as the handler's parameters. The quoted names are the keys the caller sends, and
 * optional_arg matches a std::optional parameter.
 */
#include "mossbell/migration/migration_commands.h"

#include "mossbell/migration/migration_run.h"
#include "mossbell/migration/migration_scan.h"

namespace mbl {

void register_migration_commands(CommandTable& table) {
  using Strings = std::vector<std::string>;
  table.add_async("list_resource_migration_sources", list_resource_migration_sources,
                  inject::app);
  table.add_async("scan_migration_conflicts", scan_migration_conflicts, inject::app,
                  arg<Strings>("sourcePaths"), arg<Strings>("sourceDisplays"),
                  optional_arg<std::vector<Strings>>("excludeCategoriesPerSource"),
                  optional_arg<std::string>("prioritySourcePath"));
  table.add_async("execute_resource_migration", execute_resource_migration, inject::app,
                  arg<Strings>("sourcePaths"), arg<Strings>("sourceDisplays"),
                  arg<Strings>("overwriteRelPaths"), arg<Strings>("skipRelPaths"),
                  optional_arg<std::vector<Strings>>("excludeCategoriesPerSource"),
                  optional_arg<std::string>("prioritySourcePath"));
}

}  // namespace mbl
