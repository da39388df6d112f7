#pragma once
// The shell's own facilities, reached by names beginning with "plugin:", as
// rows of the application's command table: the dispatcher reads their
// arguments, checks them against the calling window's permission set and
// answers each call once. They act on the window whose page called them
// (inject::window), which is the main window: no other view has the bridge.
#include "lib/command_table.h"
#include "shell/gtk/gtk_app.h"

namespace mbl::shell {

// Every group below, in facility_*.cpp (the page's HTTP in shell/http_fetch.h).
void register_facilities(CommandTable& table, GtkApp& app);

void register_window_facilities(CommandTable& table, GtkApp& app);
void register_clipboard_facilities(CommandTable& table);
void register_dialog_facilities(CommandTable& table);
void register_opener_facilities(CommandTable& table);
void register_updater_facilities(CommandTable& table, GtkApp& app);

inline constexpr auto calling_window = inject::window<GtkWindowHandle>;
using WindowPtr = std::shared_ptr<GtkWindowHandle>;

}  // namespace mbl::shell
