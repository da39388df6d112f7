/*
 * Fills one command table with every group of shell facilities, handing the app to those that need
 * the window or updater.
 */
#include "shell/gtk/facilities.h"

#include "shell/http_fetch.h"

namespace mbl::shell {

void register_facilities(CommandTable& table, GtkApp& app) {
  register_window_facilities(table, app);
  register_clipboard_facilities(table);
  register_dialog_facilities(table);
  register_opener_facilities(table);
  register_http_facilities(table);
  register_updater_facilities(table, app);
}

}  // namespace mbl::shell
