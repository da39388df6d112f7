/*
 * Helpers for the tool tests: shell-script fakes that log each call and print fixed output, lookup
 * of real programs on the PATH the process started with, and settings edits. The record file that
 * fake_tool appends to is what recorded reads back.
 */
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "config/settings_store.h"
#include "platform/process.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"

namespace mbl::testing {
namespace fs = std::filesystem;

namespace {

// The search path as the test process started, before any test narrows it.
const std::string kStartPath = [] {
  // Read once during static initialization, so PATH changes made later by tests do not affect
  // machine_program.
  const char* p = std::getenv("PATH");
  return std::string(p ? p : "/usr/bin:/bin");
}();

// Single-quotes a path for the shell. Each ' becomes '\'' (close, escaped quote, reopen), so it's
// becomes 'it'\''s'.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

fs::path fake_tool(const fs::path& path, const fs::path& record, const std::string& output, int exit_code) {
  // The output sits in a side file that the script cats, so any bytes come out unchanged with no
  // shell quoting in the way.
  const fs::path output_file = path.string() + ".output";
  write_file(output_file, output);
  return write_script(path, "echo \"${0##*/} $*\" >> " + quoted(record) + "\n/bin/cat " +
                                quoted(output_file) + "\nexit " + std::to_string(exit_code) + "\n");
}

std::string recorded(const fs::path& record) {
  std::error_code ec;
  return fs::exists(record, ec) ? read_file(record) : std::string();
}

fs::path machine_program(const std::string& name) {
  const std::string& path = kStartPath;
  // Splits on ':', and <= lets a trailing colon yield a last empty entry. For "/usr/bin:/bin" it
  // tries /usr/bin/name, then /bin/name, then stops with start at 14.
  for (std::size_t start = 0; start <= path.size();) {
    auto end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return fs::canonical(candidate);
    start = end + 1;
  }
  ADD_FAILURE() << "no " << name << " on this machine";
  return {};
}

void change_settings(App& app, const std::function<void(AppConfig&)>& change) {
  AppConfig config = load_app_config(app);
  change(config);
  ASSERT_TRUE(write_app_config(app, config));
}

}  // namespace mbl::testing
