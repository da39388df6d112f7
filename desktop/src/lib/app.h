#pragma once
// The application handle as commands, the setup step and the exit clean-up
// see it. The web-view shell implements it for the real windows; tests use
// an in-memory implementation (tests/support/fake_app.h).
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/runtime.h"
#include "lib/services.h"
#include "types/events.h"
#include "types/json.h"

namespace mbl {

// Physical pixels of the virtual desktop.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Size&) const = default;
};
struct Monitor {
  Point position;
  Size size;
};

enum class WindowEvent { close_requested, destroyed };

// A window built at run time (the desktop window), in logical pixels.
struct WindowOptions {
  std::string label;
  std::string url;  // an outside address, not a page of the embedded frontend
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  bool resizable = true;
  bool focused = true;
  bool centered = true;
};

// One window of the application. Queries answer nothing when the window
// system cannot tell. Actions may be called from any thread: off the window
// thread they are queued to it and the call reports only that it was queued.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;

  virtual std::optional<Point> outer_position() = 0;
  virtual std::optional<Size> inner_size() = 0;
  virtual std::optional<Size> outer_size() = 0;
  virtual std::optional<std::vector<Monitor>> monitors() = 0;

  virtual bool set_outer_position(Point position) = 0;
  virtual bool set_inner_size(Size size) = 0;
  virtual bool center() = 0;
  virtual bool show() = 0;
  virtual bool unminimize() = 0;
  virtual bool set_focus() = 0;
  // An ordinary close request: the window's close-request handlers run first.
  virtual bool close() = 0;

  // Handlers run on the window thread, in the order they were attached.
  virtual void on_event(std::function<void(WindowEvent)> handler) = 0;
};

class App {
 public:
  virtual ~App() = default;

  virtual Runtime& runtime() = 0;

  // Sends a named event with a JSON payload to every window that may
  // receive it. A failure to send is ignored by every sender.
  virtual void emit(EventName event, const Json& payload) = 0;

  // The window with that label, or nullptr.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;

  // The features' state objects (lib/services.h).
  Services& services() { return services_; }

  // Runs the exit clean-up and ends the process with `code` the way an
  // ordinary exit does (the log flushed, no worker thread joined).
  [[noreturn]] virtual void exit_now(int code) = 0;

  // The package version of the application context ("1.0.8").
  virtual std::string package_version() const = 0;

  // Builds a window from any thread and answers once it exists, or the
  // window system's error. An application without windows cannot build one.
  virtual std::expected<std::shared_ptr<Window>, std::string> create_window(
      const WindowOptions& options) {
    return std::unexpected("no window system to create window " + options.label);
  }

 private:
  Services services_;
};

}  // namespace mbl
