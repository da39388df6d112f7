/*
 * Process helpers for tests: executable shell scripts, a long-sleeping child, a liveness check
 * through /proc, and an environment variable set for one scope.
 */
#include "support/fake_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace mbl::testing {

std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  // These permissions are 0755: the owner can read, write and run the script, and everyone else
  // can read and run it.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return path;
}

std::unique_ptr<platform::Child> start_sleeper() {
  platform::Command command;
  command.program = "/bin/sleep";
  command.args = {"300"};
  command.stdout_mode = platform::Stdio::null;
  command.stderr_mode = platform::Stdio::null;
  auto child = platform::spawn(command);
  // A failed spawn is recorded but does not stop the test; callers get null and must check for it.
  if (!child) ADD_FAILURE() << "no sleeper: " << child.error();
  return child ? std::move(*child) : nullptr;
}

bool process_running(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name in parentheses can itself hold ')' or spaces, so the state is read after the
  // last ')'. In "12 (a b) S 1" it is the character two past it, S.
  const auto close = line.rfind(')');
  // A line too short to hold a state counts as not running.
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  // Z is a zombie and X a dead process; every other state counts as running.
  return state != 'Z' && state != 'X';
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // The getenv result is copied at once, because the setenv or unsetenv below may invalidate that
  // pointer.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace mbl::testing
