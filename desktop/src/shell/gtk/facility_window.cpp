// Window and process facilities. They answer on the window thread, before
// the action they queue: closing may end the application.
#include <cstdint>
#include <optional>

#include "shell/gtk/facilities.h"
#include "shell/gtk/main_thread.h"

namespace mbl::shell {

// Each facility is a synchronous command; the window facilities receive the calling window through
// calling_window, and guard_close also reads its "enabled" argument.
void register_window_facilities(CommandTable& table, GtkApp& app) {
  table.add_sync("plugin:window|minimize", [](const WindowPtr& w) { w->minimize(); }, calling_window);
  table.add_sync("plugin:window|start_dragging", [](const WindowPtr& w) { w->start_dragging(); },
                 calling_window);
  // Close and destroy are posted rather than run, so the reply leaves first; the window is
  // captured by copy, so the queued call still holds it after the reply.
  table.add_sync("plugin:window|close", [](WindowPtr w) { post_to_main([w] { w->close(); }); },
                 calling_window);
  table.add_sync("plugin:window|destroy", [](WindowPtr w) { post_to_main([w] { w->destroy(); }); },
                 calling_window);
  table.add_sync("plugin:window|is_maximized", [](const WindowPtr& w) { return w->is_maximized(); },
                 calling_window);
  table.add_sync("plugin:window|guard_close",
                 [](const WindowPtr& w, bool enabled) { w->guard_close(enabled); }, calling_window,
                 arg<bool>("enabled"));
  table.add_sync(
      "plugin:process|exit",
      [&app](std::optional<std::int32_t> code) {
        // A missing code exits with 0. The request is posted because request_exit blocks the GTK
        // thread for the clean-up and then ends the main loop, which must not happen inside this
        // reply.
        post_to_main([&app, code = code.value_or(0)] { app.request_exit(code, ExitKind::quit); });
      },
      optional_arg<std::int32_t>("code"));
  // Restart always carries code 0; only the kind stored by request_exit tells it apart from a
  // quit.
  table.add_sync("plugin:process|restart",
                 [&app] { post_to_main([&app] { app.request_exit(0, ExitKind::restart); }); });
}

}  // namespace mbl::shell
