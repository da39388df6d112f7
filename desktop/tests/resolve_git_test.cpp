// Which Git runs: the system's or the launcher's own copy, by useSystemGit.
#include "git/resolve_git.h"

#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/temp_launcher.h"

using namespace mbl;
using mbl::testing::read_file;
using mbl::testing::ScopedEnv;
using mbl::testing::write_script;

TEST(ResolveGit, ChoiceBySettingAndWhatIsPresent) {
  struct Case {
    const char* name;
    bool use_system_git;
    std::optional<int> system_git_exit;  // none: no git on the search path
    bool own_copy;
    bool expect_own;
    bool expect_probe;  // "git --version" of the search path was run
  };
  const Case cases[] = {
      {"own copy preferred and present: no process", false, 0, true, true, false},
      {"own copy preferred but missing", false, 0, false, false, false},
      {"system preferred and working, even with an own copy", true, 0, true, false, true},
      {"system preferred, none on the path, own copy present", true, std::nullopt, true, true,
       false},
      {"system preferred, failing, own copy present", true, 1, true, true, true},
      {"neither", true, std::nullopt, false, false, false},
  };
  for (const auto& c : cases) {
    mbl::testing::TempLauncher launcher;
    const auto bin = launcher.scratch("bin");
    const auto probes = launcher.scratch("probes");
    std::filesystem::create_directories(bin);
    ScopedEnv path("PATH", bin.string());
    if (c.system_git_exit) {
      write_script(bin / "git", "echo \"$@\" >> '" + probes.string() + "'\nexit " +
                                    std::to_string(*c.system_git_exit) + "\n");
    }
    if (c.own_copy) write_script(launcher.data() / "git/cmd/git", "exit 0\n");
    mbl::testing::FakeApp app;
    AppConfig config = load_app_config(app);
    config.use_system_git = c.use_system_git;
    ASSERT_TRUE(write_app_config(app, config));

    EXPECT_EQ(local_git_path(), launcher.data() / "git/cmd/git") << c.name;
    const std::string expected = c.expect_own ? (launcher.data() / "git/cmd/git").string() : "git";
    EXPECT_EQ(resolve_git_executable(app), expected) << c.name;
    EXPECT_EQ(std::filesystem::exists(probes) ? read_file(probes) : "",
              c.expect_probe ? "--version\n" : "")
        << c.name;
  }
}
