#pragma once
// A GtkWindow holding one web view, seen through mbl::Window. Geometry is
// answered in physical pixels (GTK's logical pixels times the window's scale
// factor). Calls from other threads are carried to the GTK thread: queries
// wait for their answer, actions are queued.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "lib/app.h"
#include "shell/gtk/main_thread.h"

namespace mbl::shell {

class GtkWindowHandle : public Window, public std::enable_shared_from_this<GtkWindowHandle> {
 public:
  // Takes a reference on `window`; `view` is its child.
  GtkWindowHandle(std::string label, GtkWindow* window, WebKitWebView* view);
  ~GtkWindowHandle() override;

  std::string label() const override { return label_; }
  std::optional<Point> outer_position() override;
  std::optional<Size> inner_size() override;
  std::optional<Size> outer_size() override;
  std::optional<std::vector<Monitor>> monitors() override;
  bool set_outer_position(Point position) override;
  bool set_inner_size(Size size) override;
  bool center() override;
  bool show() override;
  bool unminimize() override;
  bool set_focus() override;
  bool close() override;
  void on_event(std::function<void(WindowEvent)> handler) override;

  // GTK thread only.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  bool alive() const { return window_ != nullptr; }
  void minimize();
  void start_dragging();
  void destroy();
  bool is_maximized() const;
  // While guarded, a close request of the window is held and the page is
  // told instead; destroy() still ends it.
  void guard_close(bool enabled) { close_guarded_ = enabled; }
  bool close_guarded() const { return close_guarded_; }
  // Runs the handlers; called by the window's own signal handlers.
  void fire(WindowEvent event);
  // The GTK window has been destroyed: no further calls reach it.
  void forget();

 private:
  int scale() const;
  bool act(std::function<void(GtkWindowHandle&)> action);
  // Answers on the GTK thread; nothing when it cannot answer in time.
  template <class T>
  T query(std::function<T(GtkWindowHandle&)> f) {
    return call_on_main<T>([self = shared_from_this(), f = std::move(f)] { return f(*self); })
        .value_or(T{});
  }

  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  std::mutex handlers_mu_;
  std::vector<std::function<void(WindowEvent)>> handlers_;
  std::atomic<bool> close_guarded_{false};
};

}  // namespace mbl::shell
