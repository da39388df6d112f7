#include "lib/main_window.h"

#include <memory>
#include <optional>

#include "config/settings_store.h"
#include "lib/lifecycle.h"
#include "lib/monitor_clamp.h"
#include "utils/log.h"

namespace mbl {
namespace {

constexpr std::string_view kMainWindow = "main";
constexpr std::string_view kDesktopWindow = "mossbell-desktop";
constexpr Size kFallbackSize{1200, 800};

std::optional<WindowPosition> current_geometry(Window& window) {
  const auto position = window.outer_position();
  if (!position) return std::nullopt;
  const Size inner = window.inner_size().value_or(kFallbackSize);
  // The whole window, frame included, is what has to fit on a monitor.
  const Size extent = window.outer_size().value_or(inner);
  const Point clamped = clamp_to_monitors(window, *position, {true, extent.width, extent.height});
  return WindowPosition{clamped.x, clamped.y, inner.width, inner.height};
}

void save_geometry(App& app, Window& window) {
  const auto geometry = current_geometry(window);
  if (!geometry) return;
  // Under the store's lock: a save of other keys at the same moment is kept.
  // A failed write loses the geometry of this run, nothing more.
  (void)update_app_config(app, [&geometry](AppConfig& config) {
    if (!config.remember_window_position) return false;
    config.window_position = *geometry;
    return true;
  });
}

}  // namespace

void restore_main_window_geometry(App& app) {
  const AppConfig config = load_app_config(app);
  const auto window = app.window(kMainWindow);
  if (!window) return;
  if (!config.remember_window_position || !config.window_position) {
    window->center();
    return;
  }
  const WindowPosition& saved = *config.window_position;
  const bool size_valid = saved.width && saved.height && *saved.width > 0 && *saved.height > 0;
  const SizeHint hint{size_valid, saved.width.value_or(0), saved.height.value_or(0)};
  window->set_outer_position(clamp_to_monitors(*window, {saved.x, saved.y}, hint));
  if (size_valid) window->set_inner_size({*saved.width, *saved.height});
}

void watch_main_window_close(App& app) {
  const auto window = app.window(kMainWindow);
  if (!window) return;
  // The handler lives inside the window: a weak reference avoids a cycle.
  window->on_event([&app, weak = std::weak_ptr<Window>(window)](WindowEvent event) {
    if (event != WindowEvent::close_requested) return;
    if (const auto self = weak.lock()) save_geometry(app, *self);
  });
}

void watch_main_window_destroyed(App& app) {
  const auto window = app.window(kMainWindow);
  if (!window) return;
  window->on_event([&app](WindowEvent event) {
    if (event != WindowEvent::destroyed) return;
    const auto desktop = app.window(kDesktopWindow);
    if (!desktop) return;
    LOG_INFO(log::kLib, "主窗口已销毁，强制关闭 mossbell-desktop 子窗口");
    desktop->close();
  });
}

void focus_main_window(App& app) {
  const auto window = app.window(kMainWindow);
  if (!window) return;
  window->show();
  window->unminimize();
  window->set_focus();
}

}  // namespace mbl
