// The launcher's entry: the prerequisite checks, then the application.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/app_context.h"
#include "lib/lifecycle.h"
#include "lib/prerequisites.h"
#include "platform/current_exe.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/message_box_gtk.h"
#include "shell/single_instance.h"
#include "utils/log.h"
#include "utils/logging.h"

namespace {

using namespace mbl;
using namespace mbl::shell;

[[noreturn]] void die(const std::string& text, int code) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(code);
}

// The context is built on a thread with an 8 MiB stack that the caller joins.
AppContext build_context_on_big_stack() {
  struct Job {
    std::expected<AppContext, std::string> context = std::unexpected(std::string());
    std::exception_ptr error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  auto body = [](void* data) -> void* {
    auto* j = static_cast<Job*>(data);
    try {
      j->context = build_app_context();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) die("unable to create thread with 8MiB stack", 101);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (job.error) {
    try {
      std::rethrow_exception(job.error);
    } catch (const std::exception& e) {
      die(std::string("failed to build the generated application context: ") + e.what(), 101);
    } catch (...) {
      die("failed to build the generated application context", 101);
    }
  }
  if (!job.context) die("failed to build the generated application context: " + job.context.error(), 101);
  return std::move(*job.context);
}

std::atomic<GtkApp*> g_app{nullptr};

// A later start handed over: bring the main window forward once the
// application exists (the request waits in the main loop until then).
void on_handover(Handover handover) {
  run_on_main([handover = std::move(handover)] {
    LOG_INFO(log::kShell, "a second start handed over ({} arguments, working folder {}); focusing the main window",
             handover.args.size(), handover.cwd);
    if (GtkApp* app = g_app.load()) focus_main_window(*app);
  });
}

// TERM (the session or a service manager), INT (a terminal) and HUP (a
// closed terminal) end the launcher the way closing its window does: with
// the exit clean-up, so that no server outlives it. GLib only notes the
// signal in its handler; this runs on the main loop.
gboolean on_quit_signal(gpointer number) {
  const int signal_number = GPOINTER_TO_INT(number);
  LOG_INFO(log::kShell, "signal {} asks the launcher to quit", signal_number);
  if (GtkApp* app = g_app.load()) app->request_exit(128 + signal_number, ExitKind::quit);
  return G_SOURCE_CONTINUE;
}

void watch_quit_signals() {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal_number, on_quit_signal, GINT_TO_POINTER(signal_number));
}

Handover my_handover(int argc, char** argv) {
  Handover h;
  for (int i = 1; i < argc; ++i) h.args.emplace_back(argv[i]);
  std::error_code ec;
  h.cwd = std::filesystem::current_path(ec).string();
  return h;
}

[[noreturn]] void restart(char** argv) {
  auto exe = platform::current_exe();
  std::string path = exe ? exe->string() : std::string("/proc/self/exe");
  execv(path.c_str(), argv);
  die("restart failed: cannot run " + path, 1);
}

[[noreturn]] void run(int argc, char** argv) {
  // The facilities register in a fixed order: process control, clipboard
  // and self-update are tables of the shell; the single-instance check is
  // the first to act, before any window exists.
  std::unique_ptr<InstanceServer> instance;
  if (auto dir = instance_dir(); !dir) {
    std::fprintf(stderr, "single instance unavailable: %s\n", dir.error().c_str());
  } else if (auto claim = claim_instance(*dir, my_handover(argc, argv), on_handover); !claim) {
    std::fprintf(stderr, "single instance unavailable: %s\n", claim.error().c_str());
  } else if (!claim->server) {
    std::_Exit(0);  // the running instance has taken over
  } else {
    instance = std::move(claim->server);
  }

  AppContext context = build_context_on_big_stack();
  const WindowConfig* main_window = nullptr;
  for (const auto& w : context.windows)
    if (w.create_at_start && !main_window) main_window = &w;
  if (!main_window) die("Failed to setup app: the context declares no window", 1);
  const WindowConfig main_config = *main_window;

  std::unique_ptr<GtkApp> app;
  try {
    app = std::make_unique<GtkApp>(std::move(context), automation_requested());
  } catch (const std::exception& e) {
    die(std::string("error while building the application: ") + e.what(), 101);
  }
  g_app = app.get();

  if (auto made = app->create_main_window(main_config); !made)
    die("Failed to setup app: " + made.error(), 1);
  if (auto ready = setup_app(*app); !ready) die("Failed to setup app: " + ready.error(), 1);
  watch_quit_signals();
  LOG_INFO(log::kShell, "window {} is up; entering the main loop", main_config.label);

  gtk_main();

  const int code = app->exit_code();
  const bool again = app->exit_kind() == ExitKind::restart;
  instance.reset();
  if (again) LOG_INFO(log::kShell, "restarting");
  if (again) {
    flush_log();
    std::fflush(stdout);
    restart(argv);
  }
  // The clean-up has run.
  end_process(code);
}

}  // namespace

int main(int argc, char** argv) {
  mark_main_thread();
  g_set_prgname("mossbell-launcher");
  const bool display = gtk_init_check(&argc, &argv);
  GtkMessageBoxes gtk_boxes;
  platform::MessageBoxes& boxes = display ? static_cast<platform::MessageBoxes&>(gtk_boxes)
                                          : platform::stderr_message_boxes();
  if (!prerequisite_checks(platform::system_registry(), boxes)) return 1;
  if (!display) die("cannot open the display", 1);
  run(argc, argv);
}
