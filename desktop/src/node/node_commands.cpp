/*
 * Registers the four Node.js commands as async table rows. Each one is given the app by injection.
 */
#include "node/node_commands.h"

#include "node/node_detect.h"
#include "node/node_install.h"

namespace mbl {

void register_node_commands(CommandTable& table) {
  table.add_async("check_nodejs", check_nodejs, inject::app);
  table.add_async("check_nodejs_both", check_nodejs_both, inject::app);
  table.add_async("check_npm", check_npm, inject::app);
  table.add_async("install_nodejs", install_nodejs, inject::app);
}

}  // namespace mbl
