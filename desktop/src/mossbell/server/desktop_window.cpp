#include "mossbell/server/desktop_window.h"

#include <curl/curl.h>

#include "platform/process.h"
#include "utils/log.h"

namespace mbl {

namespace {

// The address must be absolute; the error is the parser's own text.
std::expected<void, std::string> check_absolute_url(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::unexpected("out of memory");
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  curl_url_cleanup(handle);
  if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));
  return {};
}

WindowOptions desktop_window_options(std::string url) {
  return WindowOptions{.label = std::string(kDesktopWindowLabel),
                       .url = std::move(url),
                       .title = "MossBell Desktop",
                       .inner_size = {1200, 800},
                       .min_inner_size = Size{800, 600},
                       .resizable = true,
                       .focused = true,
                       .centered = true};
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> open_bell_desktop_window(App& app,
                                                                           ProcessState& state,
                                                                           std::string url) {
  LOG_INFO(log::kMossbell, "打开桌面程序模式窗口: {}", url);
  if (auto existing = app.window(kDesktopWindowLabel)) {
    existing->set_focus();
    co_return std::expected<void, std::string>{};
  }
  if (auto parsed = check_absolute_url(url); !parsed)
    co_return std::unexpected("URL 解析失败: " + parsed.error());

  auto window = app.create_window(desktop_window_options(std::move(url)));
  if (!window) co_return std::unexpected("创建子窗口失败: " + window.error());

  (*window)->on_event([&app, stop_tx = state.stop_tx, pid = state.pid](WindowEvent event) {
    if (event != WindowEvent::destroyed) return;
    LOG_INFO(log::kMossbell, "桌面程序窗口已关闭，正在停止铃苑服务...");
    app.runtime().spawn(stop_on_desktop_close(app, stop_tx, pid));
  });
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> stop_on_desktop_close(App& app, std::shared_ptr<StopLock> stop_tx,
                                            std::shared_ptr<PidLock> pid) {
  app.emit("process-intentional-stop", nullptr);
  {
    auto sender_slot = co_await stop_tx->lock();
    if (auto sender = std::exchange(*sender_slot, std::nullopt)) co_await sender->send();
  }
  {
    auto pid_slot = co_await pid->lock();
    if (auto id = std::exchange(*pid_slot, std::nullopt)) {
      // Ending the tree waits for the processes: off the worker thread.
      auto end_tree = [id = *id] { platform::kill_process_tree(id); };
      (void)co_await spawn_blocking(app.runtime(), std::move(end_tree));
    }
  }
  LOG_INFO(log::kMossbell, "桌面程序模式：铃苑服务已停止");
}

void register_desktop_window_commands(CommandTable& table) {
  table.add_async(
      "open_bell_desktop_window",
      [](std::reference_wrapper<App> app, std::reference_wrapper<ProcessState> state, std::string url) {
        return open_bell_desktop_window(app, state, std::move(url));
      },
      inject::app, inject::process_state, arg<std::string>("url"));
}

}  // namespace mbl
