/*
 * SetUp creates the fake tools folder and makes it the whole PATH until the fixture ends. answer()
 * and tool_info() build the JSON values that tests compare.
 */
#include "support/fake_tools_test.h"

#include "support/invoke.h"

namespace mbl::testing {

void FakeToolsTest::SetUp() {
  std::filesystem::create_directories(bin);
  path.emplace("PATH", bin.string());
}

Json FakeToolsTest::answer(const std::string& command) {
  auto got = invoke_command(app, command, Json::object());
  EXPECT_TRUE(got && got->ok) << command;
  // An error answer is still parsed, so a failed command yields its error JSON after the recorded
  // failure.
  return got ? Json::parse(got->json) : Json();
}

Json tool_info(const std::optional<std::string>& version, const std::optional<std::string>& path,
               const std::string& source) {
  return Json{{"version", version ? Json(*version) : Json(nullptr)},
              {"path", path ? Json(*path) : Json(nullptr)},
              {"source", source}};
}

}  // namespace mbl::testing
