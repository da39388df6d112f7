// The one place where every module's rows join the program's command table.
// A new module adds its registration call here; the dispatcher stays as it is.
#include "character/character_commands.h"
#include "chat/chat_commands.h"
#include "config/accelerator_commands.h"
#include "finderqv/scan_commands.h"
#include "extensions/extension_commands.h"
#include "git/git_commands.h"
#include "installer/installer_commands.h"
#include "lib/command_table.h"
#include "lib/shell_commands.h"
#include "mossbell/bellconfig/bellconfig_commands.h"
#include "mossbell/migration/migration_commands.h"
#include "mossbell/server/server_commands.h"
#include "mossbell/versions/version_commands.h"
#include "network/network_commands.h"
#include "node/node_commands.h"
#include "worldinfo/worldinfo_commands.h"

namespace mbl {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_shell_commands(t);
    register_server_commands(t);
    register_installer_commands(t);
    register_node_commands(t);
    register_git_commands(t);
    register_bellconfig_commands(t);
    register_migration_commands(t);
    register_character_commands(t);
    register_worldinfo_commands(t);
    register_chat_commands(t);
    register_version_commands(t);
    register_scan_commands(t);
    register_accelerator_commands(t);
    register_extensions_commands(t);
    register_network_commands(t);
    return t;
  }();
  return table;
}

}  // namespace mbl
