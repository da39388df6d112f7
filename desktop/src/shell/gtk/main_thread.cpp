/*
 * Hands closures to GLib's default main context, which the marked thread owns. Each closure is
 * moved to the heap, run once by run_once and freed by destroy when its source ends. The blocked
 * flag is only stored here, for call_on_main to read.
 */
#include "shell/gtk/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace mbl::shell {

namespace {

std::thread::id g_main_id;
std::atomic<bool> g_blocked{false};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source after one run makes GLib call destroy, freeing the closure.
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() {
  g_main_id = std::this_thread::get_id();
  // Owning the default context for good means that g_main_context_invoke_full
  // from another thread always queues, even before the main loop runs.
  g_main_context_acquire(nullptr);
}
bool on_main_thread() { return std::this_thread::get_id() == g_main_id; }
void set_main_thread_blocked(bool blocked) { g_blocked = blocked; }
bool main_thread_blocked() { return g_blocked; }

void run_on_main(std::function<void()> f) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once,
                             new std::function<void()>(std::move(f)), destroy);
}

void post_to_main(std::function<void()> f) {
  GSource* source = g_idle_source_new();
  // Default rather than idle priority queues the work among ordinary events instead of after them.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(f)), destroy);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace mbl::shell
