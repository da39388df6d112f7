/*
 * Opens the server's page in a single labelled second window and stops the server when that window
 * is destroyed. open_bell_desktop_window reuses an existing window found by label, validates the
 * address with libcurl's URL parser and creates the window. It then registers a handler that
 * spawns stop_on_desktop_close on the destroyed event.
 */
#include "mossbell/server/desktop_window.h"

#include <curl/curl.h>

#include "mossbell/server/server_stop.h"
#include "utils/log.h"

namespace mbl {

namespace {

// The address must be absolute; the error is the parser's own text.
std::expected<void, std::string> check_absolute_url(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::unexpected("out of memory");
  // CURLU_NON_SUPPORT_SCHEME lets any scheme through. A relative address still fails, because no
  // base URL is set on the handle.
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

  (*window)->on_event([&app](WindowEvent event) {
    if (event != WindowEvent::destroyed) return;
    LOG_INFO(log::kMossbell, "桌面程序窗口已关闭，正在停止铃苑服务...");
    // The handler captures app by reference, so the App must outlive the window. The stop is
    // spawned as its own task because the handler cannot await.
    app.runtime().spawn(stop_on_desktop_close(app));
  });
  co_return std::expected<void, std::string>{};
}

asio::awaitable<void> stop_on_desktop_close(App& app) {
  // Sent before the stop, so the frontend treats the coming exit as intended.
  app.emit(events::kProcessIntentionalStop, nullptr);
  co_await stop_server_process(app, app.runtime());
  LOG_INFO(log::kMossbell, "桌面程序模式：铃苑服务已停止");
}

}  // namespace mbl
