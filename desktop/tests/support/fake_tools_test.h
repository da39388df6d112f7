#pragma once
// The set-up of the Node.js, npm and Git tests: a launcher in a temporary
// folder whose search path is one folder of fake programs, and the file the
// fakes record their runs in.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/temp_launcher.h"
#include "types/json.h"

namespace mbl::testing {

class FakeToolsTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The answer of a command invoked without arguments; a failure when the
  // command errs.
  Json answer(const std::string& command);

  TempLauncher launcher;
  std::filesystem::path bin = launcher.scratch("bin");
  std::filesystem::path record = launcher.scratch("ran");
  std::optional<ScopedEnv> path;
  FakeApp app;
};

// A detection answer: {"version", "path", "source"}, null where unknown.
Json tool_info(const std::optional<std::string>& version, const std::optional<std::string>& path,
               const std::string& source);

}  // namespace mbl::testing
