/*
 * Tests how the launcher decides whether it runs elevated and how it relaunches itself through
 * pkexec. Program runs go through a ProgramRunner, so FakeRunner can answer from a table and
 * record each command line. The relaunch ends the process, so death tests run it in a forked
 * child, with a fake pkexec on PATH that records its arguments and clears the environment.
 */
#include "elevation/elevation.h"
#include "git/git_children.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/temp_launcher.h"

using namespace mbl;

namespace {

// A program runner that knows a few programs and records what was run.
struct FakeRunner {
  // Maps a program name to the output it gives; a name not in the map fails like a missing
  // executable.
  std::map<std::string, platform::Output> programs;
  std::vector<std::string> ran;

  ProgramRunner runner() {
    return
        [this](const platform::Command& command) -> std::expected<platform::Output, std::string> {
          // The program and its arguments joined with spaces, so the net probe is recorded as "net
          // session".
          std::string line = command.program;
          for (const auto& a : command.args) line += " " + a;
          ran.push_back(line);
          auto it = programs.find(command.program);
          if (it == programs.end()) return std::unexpected("No such file or directory");
          return it->second;
        };
  }
};

platform::Output exited(int code, std::string out = {}) {
  platform::Output o;
  o.exit_code = code;
  o.stdout_text = std::move(out);
  return o;
}

// The two listings differ only in the mandatory label line.
const std::string kGroupsHigh =
    "GROUP INFORMATION\nMandatory Label\\High Mandatory Level Label S-1-16-12288\n";
const std::string kGroupsMedium =
    "GROUP INFORMATION\nMandatory Label\\Medium Mandatory Level Label S-1-16-8192\n";

}  // namespace

TEST(Elevation, WindowsDecisionNetFirstThenTheGroupList) {
  struct Case {
    const char* name;
    std::map<std::string, platform::Output> programs;
    bool expected;
    std::vector<std::string> ran;
  };
  // net session exiting 0 means elevated, and any other exit code means not, without asking
  // whoami. Only when net cannot run is whoami /groups read, and then the high-level line in its
  // text decides regardless of its exit code.
  const Case cases[] = {
      {"net session succeeds",
       {{"net", exited(0)}, {"whoami", exited(0, kGroupsMedium)}},
       true,
       {"net session"}},
      {"net session refused: no second opinion",
       {{"net", exited(2)}, {"whoami", exited(0, kGroupsHigh)}},
       false,
       {"net session"}},
      {"no net, high integrity level listed",
       {{"whoami", exited(0, kGroupsHigh)}},
       true,
       {"net session", "whoami /groups"}},
      {"no net, medium level only",
       {{"whoami", exited(0, kGroupsMedium)}},
       false,
       {"net session", "whoami /groups"}},
      {"no net, whoami's exit code is not looked at",
       {{"whoami", exited(1, kGroupsHigh)}},
       true,
       {"net session", "whoami /groups"}},
      {"neither program", {}, false, {"net session", "whoami /groups"}},
  };
  for (const auto& c : cases) {
    FakeRunner fake{c.programs, {}};
    EXPECT_EQ(elevated_by_windows_probes(fake.runner()), c.expected) << c.name;
    EXPECT_EQ(fake.ran, c.ran) << c.name;
  }
}

// Here elevation means an effective user id of 0.
TEST(Elevation, HereElevatedMeansRoot) { EXPECT_EQ(is_elevated(), ::geteuid() == 0); }

TEST(Elevation, RelaunchPassesExecutableAndArgumentsUnchanged) {
  // Spaces, quotes, shell characters and an empty string must reach pkexec as separate, unquoted
  // arguments.
  const std::vector<std::string> args = {
      "--minimized", "/home/u/my cards/a b.png", "say \"hi\"", "$HOME `id`", "it's", ""};
  const std::vector<std::string> env = {"DISPLAY=:7", "LANG=zh_CN.UTF-8"};
  const auto command = elevation_command("/opt/Moss Bell's/launcher", args, env);
  EXPECT_EQ(command.program, "pkexec");
  // pkexec runs env, which sets the listed variables and then starts the launcher with the
  // original arguments.
  std::vector<std::string> expected = {"env", "DISPLAY=:7", "LANG=zh_CN.UTF-8", "/opt/Moss Bell's/launcher"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(command.args, expected);

  EXPECT_EQ(elevation_command("/opt/launcher", {}, {}).args,
            (std::vector<std::string>{"env", "/opt/launcher"}));
}

// pkexec clears the environment; without these the relaunched window would
// have no display to open on.
TEST(Elevation, GraphicalSessionVariablesAreCarriedOver) {
  mbl::testing::ScopedEnv display("DISPLAY", ":9");
  mbl::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  mbl::testing::ScopedEnv lang("LANGUAGE", "zh_CN:en");
  const auto env = graphical_environment();
  for (const char* wanted : {"DISPLAY=:9", "XDG_RUNTIME_DIR=/run/user/1000", "LANGUAGE=zh_CN:en"})
    EXPECT_NE(std::find(env.begin(), env.end(), wanted), env.end()) << wanted;
  // PATH is never carried over.
  for (const auto& entry : env) EXPECT_EQ(entry.find("PATH="), std::string::npos) << entry;
}

TEST(Elevation, CurrentArgumentsAreThoseAfterTheProgramName) {
  // GetArgvs includes the program name at index 0, which is dropped to match.
  auto argv = ::testing::internal::GetArgvs();
  argv.erase(argv.begin());
  EXPECT_EQ(current_arguments(), argv);
}

namespace {

std::string wait_for_file(const std::filesystem::path& path) {
  // A guard against a hang, not a time limit.
  for (int i = 0; i < 3000 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return mbl::testing::read_file(path);
}

}  // namespace

// The relaunch ends the process, so it runs in a forked child.
TEST(ElevationDeathTest, RelaunchStartsPkexecRunsTheCleanUpAndExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "fast");
  mbl::testing::TempLauncher launcher;
  const auto bin = launcher.scratch("bin");
  // The fake pkexec writes its arguments to a .tmp file and renames it, so wait_for_file never
  // reads half a record.
  const auto record = launcher.scratch("pkexec-args");
  // Like pkexec, the fake clears the environment before it runs the rest.
  mbl::testing::write_script(bin / "pkexec", "printf '%s\\n' \"$@\" > '" + record.string() +
                                                 ".tmp'; mv '" + record.string() + ".tmp' '" +
                                                 record.string() + "'; exec /usr/bin/env -i \"$@\"\n");
  const auto seen = launcher.scratch("display-seen");
  // The fake launcher records DISPLAY, showing that the env arguments restore it after the
  // environment was cleared.
  mbl::testing::write_script(launcher.folder() / "mossbell-launcher",
                             "printf '%s' \"$DISPLAY\" > '" + seen.string() + "'\n");
  mbl::testing::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  mbl::testing::ScopedEnv display("DISPLAY", ":5");
  // The sleeper is registered in GitChildren inside the forked child, and it is expected to be
  // gone after the relaunch.
  auto git_child = mbl::testing::start_sleeper();
  ASSERT_TRUE(git_child);
  const std::uint32_t pid = git_child->pid();

  EXPECT_EXIT(
      {
        mbl::testing::FakeApp app;
        app.services().get<GitChildren>().add(pid);
        (void)elevate_process(app);
      },
      ::testing::ExitedWithCode(0), "");

  // The record holds env, each graphical variable, the launcher path, then the current arguments,
  // one per line.
  std::string expected = "env\n";
  for (const auto& v : graphical_environment()) expected += v + "\n";
  expected += (launcher.folder() / "mossbell-launcher").string() + "\n";
  for (const auto& a : current_arguments()) expected += a + "\n";
  EXPECT_EQ(wait_for_file(record), expected);
  EXPECT_EQ(wait_for_file(seen), ":5") << "the relaunched program sees the display";
  const bool ended = !mbl::testing::process_running(pid);
  EXPECT_TRUE(ended) << "the Git child is ended before the exit";
  // A sleeper that is still running is killed so it does not outlive the test.
  if (!ended) git_child->kill();
  git_child->wait();
}

TEST(ElevationDeathTest, WithoutPkexecTheProcessGoesOn) {
  GTEST_FLAG_SET(death_test_style, "fast");
  mbl::testing::TempLauncher launcher;
  // PATH holds only the scratch bin folder, where no pkexec was written, so the launch fails. Exit
  // code 3 is reached only when elevate_process returned an error, and the pattern requires the
  // launch-failure prefix followed by some text.
  mbl::testing::ScopedEnv path("PATH", launcher.scratch("bin").string());
  // Code 3 tells that elevate_process came back; its text goes to stderr.
  EXPECT_EXIT(
      {
        mbl::testing::FakeApp app;
        auto elevated = elevate_process(app);
        std::fprintf(stderr, "%s", elevated ? "returned success" : elevated.error().c_str());
        std::exit(elevated ? 4 : 3);
      },
      ::testing::ExitedWithCode(3), "^启动提权进程失败: .+");
}
