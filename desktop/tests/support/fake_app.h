/*
 * FakeWindow keeps its geometry in public fields that tests set and read, and logs each action
 * call by name in `calls`. Its fire() runs every registered handler, and close() goes through that
 * same path with close_requested. FakeApp stores windows by label and owns a Runtime built with
 * (2, 2), which it shuts down when destroyed. It appends each emitted event under a mutex, so
 * events posted from runtime threads can be read from the test thread. run_task lets synchronous
 * test code wait for a coroutine's result.
 */
#pragma once
// An application handle without a window system, for tests: it records the
// events it is asked to send and holds fake windows.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "lib/app.h"
#include "lib/lifecycle.h"
#include "utils/logging.h"

namespace mbl::testing {

class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  std::string label() const override { return label_; }
  std::optional<Point> outer_position() override { return position; }
  std::optional<Size> inner_size() override { return inner; }
  std::optional<Size> outer_size() override { return outer; }
  std::optional<std::vector<Monitor>> monitors() override { return monitor_list; }

  bool set_outer_position(Point p) override {
    calls.push_back("set_outer_position");
    position = p;
    return true;
  }
  bool set_inner_size(Size s) override {
    calls.push_back("set_inner_size");
    inner = s;
    // Inner and outer sizes are kept equal, so these windows have no frame.
    outer = s;
    return true;
  }
  bool center() override {
    calls.push_back("center");
    return true;
  }
  bool show() override {
    calls.push_back("show");
    return true;
  }
  bool unminimize() override {
    calls.push_back("unminimize");
    return true;
  }
  bool set_focus() override {
    calls.push_back("set_focus");
    return true;
  }
  bool close() override {
    calls.push_back("close");
    // A close request reaches the same handlers a test can trigger with fire().
    fire(WindowEvent::close_requested);
    return true;
  }
  void on_event(std::function<void(WindowEvent)> handler) override {
    handlers.push_back(std::move(handler));
  }
  void fire(WindowEvent event) {
    for (auto& h : handlers) h(event);
  }

  std::optional<Point> position = Point{0, 0};
  std::optional<Size> inner = Size{1200, 800};
  std::optional<Size> outer = Size{1200, 800};
  // monitors() returns whatever this holds, nullopt included.
  std::optional<std::vector<Monitor>> monitor_list = std::vector<Monitor>{{{0, 0}, {1920, 1080}}};
  std::vector<std::string> calls;
  std::vector<std::function<void(WindowEvent)>> handlers;

 private:
  std::string label_;
};

struct EmittedEvent {
  std::string name;
  Json payload;
};

class FakeApp : public App {
 public:
  FakeApp() : runtime_(2, 2) {}
  // Shutting the runtime down first stops its threads before events_ and mu_, which are declared
  // after it, are destroyed.
  ~FakeApp() override { runtime_.shutdown(); }

  Runtime& runtime() override { return runtime_; }
  void emit(EventName event, const Json& payload) override {
    std::lock_guard hold(mu_);
    events_.push_back({std::string(event.name), payload});
  }
  std::shared_ptr<Window> window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    // An unknown label gives null.
    return it == windows_.end() ? nullptr : it->second;
  }
  // As the shell does: the clean-up, then the end of the process (tests
  // reach this only inside a death test's child).
  [[noreturn]] void exit_now(int code) override {
    run_exit_cleanup(*this);
    end_process(code);
  }
  std::string package_version() const override { return "1.0.8"; }

  std::shared_ptr<FakeWindow> add_window(const std::string& label) {
    auto w = std::make_shared<FakeWindow>(label);
    // A second window with the same label replaces the first.
    windows_[label] = w;
    return w;
  }
  // Adds a window of a test's own kind (a FakeWindow with other behaviour).
  void add_window(std::shared_ptr<FakeWindow> window) {
    const std::string label = window->label();
    // The label is read before the move, because `window` is empty after it.
    windows_[label] = std::move(window);
  }
  std::vector<EmittedEvent> events() const {
    std::lock_guard hold(mu_);
    // Returns a copy taken under the lock, so tests can read while tasks are still emitting.
    return events_;
  }
  std::vector<EmittedEvent> events_named(std::string_view name) const {
    std::lock_guard hold(mu_);
    std::vector<EmittedEvent> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }

 private:
  Runtime runtime_;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
  mutable std::mutex mu_;
  std::vector<EmittedEvent> events_;
};

// Runs a coroutine to completion on the app's runtime and returns its value.
template <class T>
T run_task(Runtime& rt, asio::awaitable<T> task) {
  // use_future makes the coroutine's value, or its exception, come out of future.get(), which
  // blocks the calling thread until the task ends.
  auto future = asio::co_spawn(rt.io(), std::move(task), asio::use_future);
  return future.get();
}

}  // namespace mbl::testing
