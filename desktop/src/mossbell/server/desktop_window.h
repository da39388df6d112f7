#pragma once
// The desktop window: the running MossBell server's page in a second window
// of the launcher. The window belongs to the server: once it is destroyed,
// by the user or by the shell, the server is stopped.
#include <asio.hpp>

#include <expected>
#include <memory>
#include <string>

#include "lib/app.h"

namespace mbl {

inline constexpr std::string_view kDesktopWindowLabel = "mossbell-desktop";

// Opens the window on `url`, or focuses the one that is already open (the
// address is then not used). Errors: "URL 解析失败: {}", "创建子窗口失败: {}".
asio::awaitable<std::expected<void, std::string>> open_bell_desktop_window(App& app,
                                                                           std::string url);

// Run when the window is gone: tells the frontend the stop is intended,
// then stops the server as stop_mossbell does.
asio::awaitable<void> stop_on_desktop_close(App& app);

}  // namespace mbl
