// What check_git and check_git_both report of the system's Git and the own copy.
#include "git/git_detect.h"
#include "git/resolve_git.h"

#include "support/fake_program.h"
#include "support/fake_tools_test.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

class GitDetection : public FakeToolsTest {};

}  // namespace

TEST(GitVersionText, PrefixRemovedAndTrimmed) {
  struct Case {
    std::string output, version;
  };
  const Case cases[] = {
      {"git version 2.53.0.windows.2\n", "2.53.0.windows.2"},
      {"  git version 2.39.5 \r\n", "2.39.5"},
      {"2.39.5", "2.39.5"},
      {"something else entirely\n", "something else entirely"},
      // Every occurrence goes, in one pass.
      {"git version git version 1", "1"},
      {"gitgit version  version 1", "git version 1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(git_version_text(c.output), c.version) << c.output;
}

TEST_F(GitDetection, CheckGitDescribesTheChosenGit) {
  struct Case {
    const char* name;
    bool use_system_git;
    std::optional<int> system_exit;  // none: no git on the search path
    std::optional<int> own_exit;     // none: no own copy
    Json expect;
  };
  const fs::path own = local_git_path();
  const Case cases[] = {
      {"own copy preferred", false, 0, 0, tool_info("2.53.0", own.string(), "local")},
      {"system preferred and working", true, 0, 0, tool_info("2.39.5", (bin / "git").string(), "system")},
      {"system missing, own copy", true, std::nullopt, 0, tool_info("2.53.0", own.string(), "local")},
      {"own copy chosen but failing", false, 0, 1, tool_info(std::nullopt, std::nullopt, "none")},
      {"neither", true, std::nullopt, std::nullopt, tool_info(std::nullopt, std::nullopt, "none")},
  };
  for (const auto& c : cases) {
    fs::remove(bin / "git");
    fs::remove_all(launcher.data() / "git");
    if (c.system_exit) fake_tool(bin / "git", record, "git version 2.39.5\n", *c.system_exit);
    if (c.own_exit) fake_tool(own, record, "git version 2.53.0\n", *c.own_exit);
    change_settings(app, [&](AppConfig& config) { config.use_system_git = c.use_system_git; });
    EXPECT_EQ(answer("check_git"), c.expect) << c.name;
  }
}

TEST_F(GitDetection, BothSidesAndTheOwnCopyOnTheSearchPath) {
  const fs::path own = local_git_path();
  fake_tool(bin / "git", record, "git version 2.39.5\n");
  fake_tool(own, record, "git version 2.53.0\n");
  EXPECT_EQ(answer("check_git_both"), (Json{{"system", tool_info("2.39.5", (bin / "git").string(), "system")},
                                             {"local", tool_info("2.53.0", own.string(), "local")}}));

  // The own copy's folder first on the search path: it is not a system Git.
  ScopedEnv own_first("PATH", (launcher.data() / "git/./cmd").string() + ":" + bin.string());
  EXPECT_EQ(answer("check_git_both"), (Json{{"system", nullptr}, {"local", tool_info("2.53.0", own.string(), "local")}}));

  // A system Git that cannot be located is still reported; a failing own copy is not.
  fake_tool(own, record, "", 1);
  ScopedEnv elsewhere("PATH", bin.string());
  EXPECT_EQ(answer("check_git_both"),
            (Json{{"system", tool_info("2.39.5", (bin / "git").string(), "system")}, {"local", nullptr}}));
}
