#include "mossbell/server/git_mirror.h"
#include "mossbell/server/node_version.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace mbl;
using mbl::testing::read_file;
using mbl::testing::TempDir;
using mbl::testing::write_script;

TEST(ProgramVersion, ReadsTheDashVAnswer) {
  struct Case {
    const char* output;
    std::optional<ProgramVersion> expected;
  };
  const Case cases[] = {
      {"v18.19.0", ProgramVersion{18, 19, 0}},
      {"v20.11.1-nightly", ProgramVersion{20, 11, 1}},
      {"v18.x.5", ProgramVersion{18, 0, 0}},
      {"  v22.12.0\r\n", ProgramVersion{22, 12, 0}},
      {"vv17.9.1", ProgramVersion{17, 9, 1}},
      {"18", ProgramVersion{18, 0, 0}},
      {"+18.+2.3", ProgramVersion{18, 2, 3}},
      {"18.19.0.4", ProgramVersion{18, 19, 0}},
      {"18-rc.1", ProgramVersion{18, 1, 0}},
      {"18.4294967296.1", ProgramVersion{18, 0, 0}},
      {"V18.1.0", std::nullopt},
      {"4294967296", std::nullopt},
      {"-1.2", std::nullopt},
      {"node", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_program_version(c.output), c.expected) << c.output;
}

TEST(ProgramVersion, ProbeRunsTheProgramWithDashV) {
  TempDir dir;
  const auto answering = write_script(dir / "node", "[ \"$1\" = -v ] && echo v18.18.2\n");
  const auto failing = write_script(dir / "failing", "echo v22.0.0; exit 1\n");
  const auto silent = write_script(dir / "silent", "echo v22.0.0 >&2\n");
  EXPECT_EQ(probe_executable_version(answering.string()), (ProgramVersion{18, 18, 2}));
  EXPECT_EQ(probe_executable_version(failing.string()), std::nullopt);
  EXPECT_EQ(probe_executable_version(silent.string()), std::nullopt);
  EXPECT_EQ(probe_executable_version((dir / "missing").string()), std::nullopt);
}

TEST(ProgramVersion, ImportHookNeedsNode18Point19) {
  EXPECT_FALSE(supports_node_import(std::nullopt));
  EXPECT_FALSE(supports_node_import(ProgramVersion{18, 18, 99}));
  EXPECT_FALSE(supports_node_import(ProgramVersion{17, 99, 0}));
  EXPECT_TRUE(supports_node_import(ProgramVersion{18, 19, 0}));
  EXPECT_TRUE(supports_node_import(ProgramVersion{19, 0, 0}));
  EXPECT_TRUE(supports_node_import(ProgramVersion{22, 12, 0}));
}

TEST(GlobalGitMirror, RestoreUnsetsTheKeyOfThePrefixWithoutTrailingSlashes) {
  TempDir dir;
  const auto record = dir / "args";
  const auto git = write_script(dir / "git", "printf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
  restore_global_git_mirror(git.string(), "https://ghfast.top///");
  EXPECT_EQ(read_file(record),
            "config\n--global\n--unset\nurl.https://ghfast.top/https://github.com/.insteadOf\n");
  EXPECT_EQ(global_git_mirror_key("https://a.example/p"), "url.https://a.example/p/https://github.com/.insteadOf");
}
