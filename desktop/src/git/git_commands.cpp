/*
 * Binds the three Git commands, each of them injected with the app.
 */
#include "git/git_commands.h"

#include "git/git_detect.h"
#include "git/git_install.h"

namespace mbl {

void register_git_commands(CommandTable& table) {
  table.add_async("check_git", check_git, inject::app);
  table.add_async("check_git_both", check_git_both, inject::app);
  table.add_async("install_git", install_git, inject::app);
}

}  // namespace mbl
