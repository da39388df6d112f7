#include "shell/gtk/gtk_app.h"

#include "utils/logging.h"

#include <assets/window_icon.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "lib/lifecycle.h"
#include "shell/envelope.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/facilities.h"
#include "shell/gtk/main_thread.h"
#include "utils/crash.h"
#include "utils/log.h"

namespace mbl::shell {

namespace {

struct WindowSignals {
  GtkApp* app;
  std::weak_ptr<GtkWindowHandle> handle;
  std::string label;
};

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  const auto h = s->handle.lock();
  if (!h) return FALSE;
  // The handlers run for every request; the close goes ahead whatever they
  // do, unless the page guards it: then the page decides, and ends the
  // window with its destroy facility.
  h->fire(WindowEvent::close_requested);
  if (!h->close_guarded()) return FALSE;
  LOG_INFO(log::kShell, "close request of window {} held for the page", s->label);
  s->app->emit(events::kWindowCloseRequested, nullptr);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<WindowSignals*>(data);
  // The window's own handlers first, then the application's bookkeeping.
  if (auto h = s->handle.lock()) h->fire(WindowEvent::destroyed);
  s->app->window_destroyed(s->label);
}

void free_signals(gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); }

// A view asked to close by its page or by the automation session closes its
// window the ordinary way.
void on_view_close(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
}

void set_size_limits(GtkWindow* window, std::optional<Size> min, std::optional<Size> max) {
  GdkGeometry hints{};
  int mask = 0;
  if (min) {
    hints.min_width = min->width;
    hints.min_height = min->height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max) {
    hints.max_width = max->width;
    hints.max_height = max->height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

// The window-manager functions a window does without, set once it is realized.
void on_realize_take_functions(GtkWidget* widget, gpointer data) {
  // With GDK_FUNC_ALL set, the other bits are the functions taken away.
  gdk_window_set_functions(gtk_widget_get_window(widget),
                           static_cast<GdkWMFunction>(GDK_FUNC_ALL | GPOINTER_TO_INT(data)));
}

void take_functions(GtkWindow* window, const WindowConfig& w) {
  int taken = 0;
  if (!w.maximizable) taken |= GDK_FUNC_MAXIMIZE;
  if (!w.minimizable) taken |= GDK_FUNC_MINIMIZE;
  if (taken)
    g_signal_connect(window, "realize", G_CALLBACK(on_realize_take_functions), GINT_TO_POINTER(taken));
}

std::optional<Size> size_if_set(int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return Size{width, height};
}

// A transparent window needs a visual with an alpha channel.
void make_transparent(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
}

void place(GtkWindow* window, const WindowConfig& w) {
  if (w.x && w.y)
    gtk_window_move(window, *w.x, *w.y);
  else if (w.center)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (w.maximized) gtk_window_maximize(window);
  if (w.fullscreen) gtk_window_fullscreen(window);
}

// The frame, size limits, placement and stacking of a declared window. The
// shadow is the window manager's to draw for a frameless X11 window, and
// X11 has no protection of a window's content from capture: those two
// settings have nothing to set here.
void apply_window_config(GtkWindow* window, const WindowConfig& w) {
  gtk_window_set_title(window, w.title.c_str());
  gtk_window_set_default_size(window, w.width, w.height);
  set_size_limits(window, size_if_set(w.min_width, w.min_height), size_if_set(w.max_width, w.max_height));
  gtk_window_set_resizable(window, w.resizable);
  gtk_window_set_deletable(window, w.closable);
  gtk_window_set_decorated(window, w.decorations);
  gtk_window_set_accept_focus(window, w.focusable);
  gtk_window_set_focus_on_map(window, w.focus);
  gtk_window_set_keep_above(window, w.always_on_top);
  gtk_window_set_keep_below(window, w.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, w.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, w.skip_taskbar);
  if (w.visible_on_all_workspaces) gtk_window_stick(window);
  if (w.transparent) make_transparent(window);
  take_functions(window, w);
  place(window, w);
}

// The launcher's logo for every window that has no icon of its own.
void set_default_icon() {
  auto pixels = window_icon_rgba();
  GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                              kWindowIconSize, kWindowIconSize * 4);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}


}  // namespace

GtkApp::GtkApp(AppContext context, bool automation)
    : context_config_(std::move(context)), automation_(automation),
      runtime_(std::make_unique<Runtime>()), commands_(command_table()) {
  register_facilities(commands_, *this);
  // Without automation no inspector port may ever open; the variables are
  // read when the first web context comes up.
  if (!automation_) close_inspector_ports();
  set_default_icon();
  context_ = webkit_web_context_get_default();
  register_app_scheme(context_, this);
  if (automation_) enable_automation(context_, this);
}

GtkApp::~GtkApp() { runtime_->shutdown(); }

std::shared_ptr<Window> GtkApp::window(std::string_view label) {
  std::lock_guard hold(windows_mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<GtkWindowHandle> GtkApp::handle_of(WebKitWebView* view) {
  std::lock_guard hold(windows_mu_);
  for (auto& [label, handle] : windows_)
    if (handle->view() == view) return handle;
  return nullptr;
}

void GtkApp::exit_now(int code) {
  run_exit_cleanup(*this);
  end_process(code);
}

void GtkApp::emit(EventName event, const Json& payload) {
  std::string script = "window.__MOSSBELL__&&window.__MOSSBELL__.__emit(" + json_string(event.name) + "," +
                       json_string(write_compact(payload)) + ")";
  run_on_main([this, script = std::move(script)] {
    // Events go to the launcher's own page only; the desktop window shows
    // the served application, which must not see them.
    if (main_view_)
      webkit_web_view_evaluate_javascript(main_view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
  });
}

std::shared_ptr<GtkWindowHandle> GtkApp::adopt(std::string label, GtkWindow* window,
                                               WebKitWebView* view) {
  auto handle = std::make_shared<GtkWindowHandle>(label, window, view);
  auto* signals = new WindowSignals{this, handle, label};
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), signals);
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), signals, free_signals,
                        static_cast<GConnectFlags>(0));
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  std::lock_guard hold(windows_mu_);
  windows_[label] = handle;
  return handle;
}

void GtkApp::window_destroyed(const std::string& label) {
  std::shared_ptr<GtkWindowHandle> gone;
  bool last = false;
  {
    std::lock_guard hold(windows_mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    gone = it->second;
    windows_.erase(it);
    last = windows_.empty();
  }
  if (gone->view() == main_view_) main_view_ = nullptr;
  gone->forget();
  // Closing the last window asks the application to exit, once the current
  // GTK signal has finished.
  if (last) post_to_main([this] { request_exit(0, ExitKind::quit); });
}

std::expected<void, std::string> GtkApp::create_main_window(const WindowConfig& wanted) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_config(window, wanted);

  WebKitWebView* view = new_main_view(wanted);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  main_view_ = view;
  adopt(wanted.label, window, view);
  // The loader page is the origin's root, so the frontend's router starts
  // at "/" rather than at "/index.html".
  const std::string page = wanted.page.string();
  std::string uri = "app://localhost/" + (page == "index.html" ? std::string() : page);
  webkit_web_view_load_uri(view, uri.c_str());
  if (wanted.visible)
    gtk_widget_show_all(GTK_WIDGET(window));
  else
    gtk_widget_show(GTK_WIDGET(view));
  return {};
}

std::expected<std::shared_ptr<Window>, std::string> GtkApp::create_window(const WindowOptions& options) {
  using Result = std::expected<std::shared_ptr<Window>, std::string>;
  auto built = call_on_main<Result>([this, options] { return build_window(options); },
                                    std::chrono::seconds(30));
  if (!built) return std::unexpected("the window thread did not answer");
  return *built;
}

std::expected<std::shared_ptr<Window>, std::string> GtkApp::build_window(const WindowOptions& options) {
  if (window(options.label)) return std::unexpected("a window labelled " + options.label + " already exists");
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.inner_size.width, options.inner_size.height);
  set_size_limits(window, options.min_inner_size, std::nullopt);
  gtk_window_set_resizable(window, options.resizable);
  if (options.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  WebKitWebView* view = new_plain_view();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  auto handle = adopt(options.label, window, view);
  webkit_web_view_load_uri(view, options.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
  if (options.focused) handle->set_focus();
  return handle;
}

void GtkApp::request_exit(int code, ExitKind kind) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  exit_kind_ = kind;
  LOG_INFO(log::kShell, "exit requested (code {}): running the clean-up", code);
  set_main_thread_blocked(true);
  try {
    std::thread cleanup([this] {
      try {
        run_exit_cleanup(*this);
      } catch (...) {
        // A failed clean-up must not keep the application alive.
        report_crash(std::current_exception());
      }
    });
    cleanup.join();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::exit(101);
  }
  set_main_thread_blocked(false);
  LOG_INFO(log::kShell, "clean-up finished");
  gtk_main_quit();
}

}  // namespace mbl::shell
