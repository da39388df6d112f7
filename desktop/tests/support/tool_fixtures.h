#pragma once
// Fake and real programs for the Node.js, npm and Git tests.
#include <filesystem>
#include <functional>
#include <string>

#include "lib/app.h"
#include "types/app_config.h"

namespace mbl::testing {

// A program at `path` that appends its name and arguments as one line to
// `record`, prints `output` byte for byte and exits with `exit_code`.
std::filesystem::path fake_tool(const std::filesystem::path& path, const std::filesystem::path& record,
                                const std::string& output, int exit_code = 0);

// The lines written to a record file so far ("" when nothing ran).
std::string recorded(const std::filesystem::path& record);

// The machine's own program of that name (the search path as the test
// process started), e.g. the real node, npm or git. Fails the test when missing.
std::filesystem::path machine_program(const std::string& name);

// Loads the settings, lets `change` edit them and writes them back.
void change_settings(App& app, const std::function<void(AppConfig&)>& change);

}  // namespace mbl::testing
