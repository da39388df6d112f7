#include "mossbell/server/mirror_undo.h"

#include "config/settings_store.h"
#include "git/resolve_git.h"
#include "mossbell/server/git_mirror.h"
#include "mossbell/server/node_version.h"

namespace mbl {

void undo_global_git_mirror(App& app) {
  const AppConfig config = load_app_config(app);
  if (!config.github_proxy.enable || config.github_proxy.url.empty()) return;
  if (supports_node_import(probe_executable_version(server_node_program()))) return;
  restore_global_git_mirror(resolve_git_executable(app), config.github_proxy.url);
}

}  // namespace mbl
