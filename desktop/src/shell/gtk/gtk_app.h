#pragma once
// The running application: the GTK main loop on the main thread, the
// asynchronous runtime beside it, the managed states, and the windows.
// Only the main window's view carries the bridge; other windows show outside
// pages and get nothing of it.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/app.h"
#include "lib/app_context.h"
#include "lib/command_table.h"
#include "shell/gtk/gtk_window.h"

namespace mbl::shell {

enum class ExitKind { quit, restart };

class GtkApp : public App {
 public:
  GtkApp(AppContext context, bool automation);
  ~GtkApp() override;

  Runtime& runtime() override { return *runtime_; }
  void emit(EventName event, const Json& payload) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  [[noreturn]] void exit_now(int code) override;
  std::string package_version() const override { return context_config_.version; }
  std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowOptions& options) override;

  // The program's commands and the shell's facilities: one table, one
  // dispatcher.
  const CommandTable& commands() const { return commands_; }

  // GTK thread only from here on.
  // The main window as the context declares it (logical pixels).
  std::expected<void, std::string> create_main_window(const WindowConfig& wanted);
  WebKitWebView* main_view() const { return main_view_; }
  const AppContext& context() const { return context_config_; }
  std::shared_ptr<GtkWindowHandle> handle_of(WebKitWebView* view);

  // The exit request: the clean-up runs on a thread of its own while this
  // thread waits, then the main loop ends. Later requests are ignored.
  void request_exit(int code, ExitKind kind);
  int exit_code() const { return exit_code_; }
  // Called by the window's destroy signal after its handlers ran.
  void window_destroyed(const std::string& label);
  ExitKind exit_kind() const { return exit_kind_; }

 private:
  WebKitWebView* new_main_view(const WindowConfig& wanted);
  WebKitWebView* new_plain_view();
  std::shared_ptr<GtkWindowHandle> adopt(std::string label, GtkWindow* window, WebKitWebView* view);
  std::expected<std::shared_ptr<Window>, std::string> build_window(const WindowOptions& options);

  AppContext context_config_;
  bool automation_;
  std::unique_ptr<Runtime> runtime_;
  CommandTable commands_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
  std::mutex windows_mu_;
  std::map<std::string, std::shared_ptr<GtkWindowHandle>, std::less<>> windows_;
  bool exiting_ = false;
  int exit_code_ = 0;
  ExitKind exit_kind_ = ExitKind::quit;
};

}  // namespace mbl::shell
