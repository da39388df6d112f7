/*
 * Wraps one GtkWindow and its web view, holding one reference on the window from construction
 * until forget() or destruction; every method checks window_, so calls after the window is
 * destroyed do nothing or answer nothing. Queries go through query, which waits on the GTK thread
 * and falls back to an empty answer. Setters go through act, which runs at once on the GTK thread
 * or queues with a shared pointer to the handle. Event handlers are stored under a mutex and fired
 * from a copy.
 */
#include "shell/gtk/gtk_window.h"

#include <gdk/gdkx.h>

#include "shell/gtk/main_thread.h"

namespace mbl::shell {

GtkWindowHandle::GtkWindowHandle(std::string label, GtkWindow* window, WebKitWebView* view)
    : label_(std::move(label)), window_(window), view_(view) {
  // This reference is released exactly once: by forget() when the widget is destroyed, else by the
  // destructor, since forget clears window_ and the destructor checks it.
  g_object_ref(window_);
}

GtkWindowHandle::~GtkWindowHandle() {
  // The last reference may go on any thread; GObjects are released on GTK's.
  if (window_) {
    GtkWindow* w = window_;
    // The pointer is copied out because the handle itself is gone by the time a queued call runs.
    run_on_main([w] { g_object_unref(w); });
  }
}

void GtkWindowHandle::forget() {
  // A second call returns here, so the reference is never dropped twice; view_ is cleared too, so
  // view() no longer names a destroyed widget.
  if (!window_) return;
  g_object_unref(window_);
  window_ = nullptr;
  view_ = nullptr;
}

// Without a window the factor is 1, so callers get logical values unchanged.
int GtkWindowHandle::scale() const { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1; }

std::optional<Point> GtkWindowHandle::outer_position() {
  return query<std::optional<Point>>([](GtkWindowHandle& self) -> std::optional<Point> {
    if (!self.window_) return std::nullopt;
    int s = self.scale();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self.window_));
    if (gdk) {
      GdkRectangle frame;
      // Frame extents include the window manager's decorations, so this is the outer corner; e.g.
      // frame x 100 at scale 2 gives 200. Before the widget is realized there is no GdkWindow and
      // GTK's own position is used instead.
      gdk_window_get_frame_extents(gdk, &frame);
      return Point{frame.x * s, frame.y * s};
    }
    int x = 0, y = 0;
    gtk_window_get_position(self.window_, &x, &y);
    return Point{x * s, y * s};
  });
}

std::optional<Size> GtkWindowHandle::inner_size() {
  return query<std::optional<Size>>([](GtkWindowHandle& self) -> std::optional<Size> {
    if (!self.window_) return std::nullopt;
    int w = 0, h = 0, s = self.scale();
    gtk_window_get_size(self.window_, &w, &h);
    // Size without the frame; e.g. 800x600 at scale 2 gives 1600x1200.
    return Size{w * s, h * s};
  });
}

std::optional<Size> GtkWindowHandle::outer_size() {
  return query<std::optional<Size>>([](GtkWindowHandle& self) -> std::optional<Size> {
    if (!self.window_) return std::nullopt;
    int s = self.scale();
    // When realized, the frame gives the outer size; otherwise it falls back to the inner size.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self.window_))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return Size{frame.width * s, frame.height * s};
    }
    int w = 0, h = 0;
    gtk_window_get_size(self.window_, &w, &h);
    return Size{w * s, h * s};
  });
}

std::optional<std::vector<Monitor>> GtkWindowHandle::monitors() {
  return query<std::optional<std::vector<Monitor>>>(
             [](GtkWindowHandle& self) -> std::optional<std::vector<Monitor>> {
               if (!self.window_) return std::nullopt;
               GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(self.window_));
               std::vector<Monitor> out;
               for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
                 GdkMonitor* m = gdk_display_get_monitor(display, i);
                 GdkRectangle g;
                 gdk_monitor_get_geometry(m, &g);
                 // Each monitor is scaled by its own factor, not the window's; e.g. geometry
                 // 1920x1080 at scale 2 gives 3840x2160.
                 int s = gdk_monitor_get_scale_factor(m);
                 out.push_back({{g.x * s, g.y * s}, {g.width * s, g.height * s}});
               }
               return out;
             });
}

bool GtkWindowHandle::act(std::function<void(GtkWindowHandle&)> action) {
  // On the GTK thread the result tells whether the window still existed.
  if (on_main_thread()) {
    if (!window_) return false;
    action(*this);
    return true;
  }
  // Queued: the caller learns only that it was handed over; the window may
  // be gone by the time the action runs.
  run_on_main([self = shared_from_this(), action = std::move(action)] {
    if (self->window_) action(*self);
  });
  return true;
}

bool GtkWindowHandle::set_outer_position(Point p) {
  return act([p](GtkWindowHandle& w) {
    int s = w.scale();
    // Integer division back to logical pixels truncates; e.g. x 301 at scale 2 moves to 150.
    gtk_window_move(w.window_, p.x / s, p.y / s);
  });
}

bool GtkWindowHandle::set_inner_size(Size size) {
  return act([size](GtkWindowHandle& w) {
    int s = w.scale();
    // Each side is clamped to at least 1 logical pixel; e.g. width 1 at scale 2 divides to 0 and
    // becomes 1.
    gtk_window_resize(w.window_, std::max(1, size.width / s), std::max(1, size.height / s));
  });
}

bool GtkWindowHandle::center() {
  return act([](GtkWindowHandle& w) {
    GtkWidget* widget = GTK_WIDGET(w.window_);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // Before realization no frame size is known, so GTK's own centring is requested instead.
    if (!gdk) {
      gtk_window_set_position(w.window_, GTK_WIN_POS_CENTER);
      return;
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
    // Without a monitor nothing moves, though act still reports true.
    if (!monitor) return;
    GdkRectangle area, frame;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_window_get_frame_extents(gdk, &frame);
    // Centres the frame on the monitor in logical pixels; e.g. monitor at x 0, width 1920, and
    // frame width 800 give x 560.
    gtk_window_move(w.window_, area.x + (area.width - frame.width) / 2,
                    area.y + (area.height - frame.height) / 2);
  });
}

bool GtkWindowHandle::show() {
  return act([](GtkWindowHandle& w) { gtk_widget_show(GTK_WIDGET(w.window_)); });
}

bool GtkWindowHandle::unminimize() {
  return act([](GtkWindowHandle& w) { gtk_window_deiconify(w.window_); });
}

bool GtkWindowHandle::set_focus() {
  return act([](GtkWindowHandle& w) {
    guint32 time = GDK_CURRENT_TIME;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window_));
    // X11 window managers refuse a focus request without a real time stamp.
    if (gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
    gtk_window_present_with_time(w.window_, time);
    if (w.view_) gtk_widget_grab_focus(GTK_WIDGET(w.view_));
  });
}

bool GtkWindowHandle::close() {
  // gtk_window_close raises delete-event like a user close, so the close guard and close handlers
  // apply; destroy() bypasses both.
  return act([](GtkWindowHandle& w) { gtk_window_close(w.window_); });
}

void GtkWindowHandle::on_event(std::function<void(WindowEvent)> handler) {
  std::lock_guard hold(handlers_mu_);
  handlers_.push_back(std::move(handler));
}

void GtkWindowHandle::fire(WindowEvent event) {
  std::vector<std::function<void(WindowEvent)>> handlers;
  {
    std::lock_guard hold(handlers_mu_);
    // Copying under the lock lets a handler register another without deadlocking; handlers added
    // during a fire run only from the next fire.
    handlers = handlers_;
  }
  for (auto& h : handlers) h(event);
}

void GtkWindowHandle::minimize() {
  if (window_) gtk_window_iconify(window_);
}

void GtkWindowHandle::start_dragging() {
  if (!window_) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The drag starts from the pointer's current screen position with the primary button, timed by
  // the event being handled.
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

void GtkWindowHandle::destroy() {
  // Skips delete-event; the destroy signal that follows leads to forget() through the
  // application's bookkeeping.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool GtkWindowHandle::is_maximized() const { return window_ && gtk_window_is_maximized(window_); }

}  // namespace mbl::shell
