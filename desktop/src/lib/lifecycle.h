#pragma once
// What the shell calls at the turning points of the application's life.
#include <expected>
#include <string>

#include "lib/app.h"

namespace mbl {

// The setup step, run once on the window thread after the window "main"
// exists. An error is fatal: the shell prints "Failed to setup app: {}".
std::expected<void, std::string> setup_app(App& app);

// The exit clean-up; the shell runs it on a thread of its own and waits.
void run_exit_cleanup(App& app);

// A second instance started: bring the main window forward.
void focus_main_window(App& app);

}  // namespace mbl
