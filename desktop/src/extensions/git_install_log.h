#pragma once
// The lines of the extension dialog's live log (the git-install-log event):
// "[HH:MM:SS] > step", "! problem", "√ success", "~ fallback done",
// "✗ failure", or "[HH:MM:SS] <Git's own line>".
#include <string>
#include <string_view>

#include "lib/app.h"

namespace mbl {

// The local time of day of the wall clock as "%H:%M:%S".
std::string time_of_day();

// Emits "[time] <marker> <text>"; a failed send is ignored.
void emit_git_log(App& app, std::string_view marker, std::string_view text);
// Emits "[time] <line>" for a line of Git's output.
void emit_git_output(App& app, std::string_view line);

// Addresses with credentials ("https://user:token@host/...") as
// "https://***@host/...", in a whole text, so that no secret reaches the
// log file or the page.
std::string redact_credentials(std::string_view text);
// The same with "user:token@" taken out altogether ("https://host/...").
std::string without_credentials(std::string_view text);
bool has_credentials(std::string_view address);

}  // namespace mbl
