/*
 * Registers the server control's five asynchronous commands in the command table, each as a lambda
 * that forwards to its handler. inject::app and inject::state supply the App or the ServerControl,
 * and arg names the field the frontend sends, so "qvDir" arrives as the qv_dir parameter.
 */
#include "mossbell/server/server_commands.h"

#include "mossbell/server/dependency_repair.h"
#include "mossbell/server/desktop_window.h"
#include "mossbell/server/server_start.h"
#include "mossbell/server/server_stop.h"

namespace mbl {

void register_server_commands(CommandTable& table) {
  using AppRef = std::reference_wrapper<App>;
  table.add_async("start_mossbell", [](AppRef app) { return start_mossbell(app); }, inject::app);
  table.add_async("stop_mossbell", [](AppRef app) { return stop_mossbell(app); }, inject::app);
  table.add_async(
      "check_mossbell_status",
      [](std::reference_wrapper<ServerControl> control) { return check_mossbell_status(control); },
      inject::state<ServerControl>);
  table.add_async(
      "repair_missing_deps",
      [](AppRef app, std::vector<std::string> packages, std::string qv_dir) {
        // Both values are moved into the handler, since the lambda owns its copies of them.
        return repair_missing_deps(app, std::move(packages), std::move(qv_dir));
      },
      inject::app, arg<std::vector<std::string>>("packages"), arg<std::string>("qvDir"));
  table.add_async(
      "open_bell_desktop_window",
      [](AppRef app, std::string url) { return open_bell_desktop_window(app, std::move(url)); },
      inject::app, arg<std::string>("url"));
}

}  // namespace mbl
