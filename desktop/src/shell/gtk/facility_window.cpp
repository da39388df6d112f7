// Window and process facilities.
#include "shell/gtk/facilities.h"
#include "shell/gtk/main_thread.h"

namespace mbl::shell {

namespace {

void minimize(FacilityCall& c) {
  c.window->minimize();
  c.reply->ok(nullptr);
}

void start_dragging(FacilityCall& c) {
  c.window->start_dragging();
  c.reply->ok(nullptr);
}

// Closing may end the application; the answer goes out first.
void close_window(FacilityCall& c) {
  c.reply->ok(nullptr);
  post_to_main([w = c.window] { w->close(); });
}

void destroy_window(FacilityCall& c) {
  c.reply->ok(nullptr);
  post_to_main([w = c.window] { w->destroy(); });
}

void is_maximized(FacilityCall& c) { c.reply->ok(c.window->is_maximized()); }

void exit_app(FacilityCall& c) {
  auto code = c.args.optional_int("code");
  if (!code) return c.reply->fail(code.error());
  c.reply->ok(nullptr);
  post_to_main([&app = c.app, code = code->value_or(0)] { app.request_exit(code, ExitKind::quit); });
}

void restart_app(FacilityCall& c) {
  c.reply->ok(nullptr);
  post_to_main([&app = c.app] { app.request_exit(0, ExitKind::restart); });
}

constexpr FacilityEntry kWindow[] = {
    {"plugin:window|minimize", minimize},
    {"plugin:window|start_dragging", start_dragging},
    {"plugin:window|close", close_window},
    {"plugin:window|destroy", destroy_window},
    {"plugin:window|is_maximized", is_maximized},
};

constexpr FacilityEntry kProcess[] = {
    {"plugin:process|exit", exit_app},
    {"plugin:process|restart", restart_app},
};

}  // namespace

std::span<const FacilityEntry> window_facilities() { return kWindow; }
std::span<const FacilityEntry> process_facilities() { return kProcess; }

}  // namespace mbl::shell
