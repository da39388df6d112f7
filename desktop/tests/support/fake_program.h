#pragma once
// Fake programs for tests that start child processes: small shell scripts.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"

namespace mbl::testing {

// Writes an executable "#!/bin/sh" script with `body` at `path`.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

// A child that sleeps for five minutes with its output streams closed: a
// process for the code under test to end. A test failure and null when it
// cannot be started.
std::unique_ptr<platform::Child> start_sleeper();

// True while the process exists and has not ended (a zombie counts as ended).
bool process_running(long pid);

// Sets (or, with nullopt, removes) an environment variable of this process
// and puts the old value back at the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace mbl::testing
