// The one place where every module's rows join the program's command table.
// A new module adds its registration call here; the dispatcher stays as it is.
#include "extensions/extension_commands.h"
#include "git/git_commands.h"
#include "lib/command_table.h"
#include "lib/shell_commands.h"
#include "mossbell/server/desktop_window.h"
#include "node/node_commands.h"

namespace mbl {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_shell_commands(t);
    register_desktop_window_commands(t);
    register_node_commands(t);
    register_git_commands(t);
    register_extensions_commands(t);
    return t;
  }();
  return table;
}

}  // namespace mbl
