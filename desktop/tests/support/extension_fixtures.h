#pragma once
// Extension folders and command calls for the extensions manager's tests.
#include <filesystem>
#include <string>

#include "support/fake_app.h"
#include "support/invoke.h"
#include "types/json.h"

namespace mbl::testing {

// Invokes the command through the program's table; a test failure when the
// name is not taken.
Answer call(App& app, const std::string& name, const Json& args);
// The answer's result, or its error text (an empty value for the other).
Json result_of(const Answer& answer);
std::string error_of(const Answer& answer);

// A folder holding `file` (manifest.json or manifest.json.disable) with `text`.
std::filesystem::path make_extension(const std::filesystem::path& dir, const std::string& text,
                                     const std::string& file = "manifest.json");

// The `git-install-log` lines without their "[HH:MM:SS] " time.
std::vector<std::string> git_log_lines(const FakeApp& app);

}  // namespace mbl::testing
