#pragma once
// Everything that touches GTK or WebKit runs on the main thread, inside the
// GTK main loop. Other threads hand work over with these helpers.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace mbl::shell {

// Remembers the calling thread as the GTK thread. Called once by main.
void mark_main_thread();
bool on_main_thread();

// Runs `f` on the GTK thread: at once when called there, else queued.
void run_on_main(std::function<void()> f);

// Always queued, also when called on the GTK thread (for work that must not
// run inside the current GTK callback).
void post_to_main(std::function<void()> f);

// While the GTK thread waits for the exit clean-up it answers nothing, so a
// blocking call from another thread must not wait for it.
void set_main_thread_blocked(bool blocked);

// Runs `f` on the GTK thread and waits for its answer. Off the GTK thread it
// gives up (nullopt) while the GTK thread is blocked or after `limit`.
template <class T>
std::optional<T> call_on_main(std::function<T()> f,
                              std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace mbl::shell

#include "shell/gtk/main_thread_impl.h"
