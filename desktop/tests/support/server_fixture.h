#pragma once
// The set-up of the server tests: a launcher in a temporary folder with the
// fixture version installed and selected, the machine's real Node.js and
// Git on a search path of their own, a server port of this test process's
// own, and a global Git configuration in a temporary file, so that no test
// ever touches the user's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/scoped_override.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/temp_launcher.h"

namespace mbl::testing {

// A free TCP port of the loopback interface, for a test to use as its own.
std::uint16_t free_loopback_port();

// Polls `done` for up to 30 seconds.
bool eventually(const std::function<bool()>& done);

class ServerTest : public ::testing::Test {
 protected:
  ServerTest();
  // Stops a server a test left running, so that no process outlives it.
  void TearDown() override;

  // What the fixture server does (its FIXTURE_SERVER list).
  void server_does(const std::string& actions) { actions_.emplace("FIXTURE_SERVER", actions); }
  // A copy of the fixture version in the versions folder.
  std::filesystem::path install_version(const std::string& version);

  Answer call(const std::string& command, Json args = Json::object());
  Answer start() { return call("start_mossbell"); }
  Answer stop() { return call("stop_mossbell"); }
  bool running();

  // The payloads of the events of that name so far.
  std::vector<Json> payloads(std::string_view event) const;
  std::vector<std::string> process_log() const;
  // Waits for the event (for `count` of them) and fails the test otherwise.
  void wait_for(std::string_view event, std::size_t count = 1);
  // The process-log line that starts with `prefix`, once it came.
  std::string wait_for_line(const std::string& prefix);

  // git config --global of the test's own configuration file.
  std::string global_git(const std::vector<std::string>& args) const;

  TempLauncher launcher;
  std::filesystem::path bin = launcher.scratch("bin");
  std::filesystem::path git_config = launcher.scratch("gitconfig");
  std::filesystem::path version_dir;
  std::uint16_t port = free_loopback_port();

 private:
  ScopedEnv path_{"PATH", bin.string()};
  ScopedEnv git_global_{"GIT_CONFIG_GLOBAL", git_config.string()};
  ScopedEnv git_no_system_{"GIT_CONFIG_NOSYSTEM", "1"};
  std::optional<ScopedEnv> actions_;
  platform::ScopedOverride<std::uint16_t> port_override_;

 protected:
  FakeApp app;
};

}  // namespace mbl::testing
