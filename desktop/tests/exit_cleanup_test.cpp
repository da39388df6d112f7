#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>

#include "config/settings_store.h"
#include "finderqv/scan_state.h"
#include "git/git_children.h"
#include "mossbell/server/server_control.h"
#include "mossbell/versions/version_install_state.h"
#include "lib/lifecycle.h"
#include "mossbell/server/git_mirror.h"
#include "mossbell/server/mirror_undo.h"
#include "mossbell/server/node_version.h"
#include "platform/process.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"
#include "support/temp_launcher.h"
#include "utils/logging.h"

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

namespace {

using mbl::testing::FakeApp;
using mbl::testing::ScopedEnv;
using mbl::testing::start_sleeper;
using mbl::testing::TempLauncher;
using namespace std::chrono_literals;

constexpr const char* kMirrorKey = "url.https://ghfast.top/https://github.com/.insteadOf";

// A launcher folder whose search path holds one fake program: a "git" that
// records the arguments of every call.
class ExitCleanupTest : public ::testing::Test {
 protected:
  ExitCleanupTest() : path_("PATH", launcher.scratch("bin").string()) {
    std::filesystem::create_directories(launcher.data());  // as the setup step leaves it
    write_script(launcher.scratch("bin") / "git",
                 "[ \"$1\" = --version ] && { echo 'git version 2.39.5'; exit 0; }\n"
                 "printf '%s\\n' \"$@\" >> '" +
                     git_record().string() + "'\nexit 5\n");
  }

  std::filesystem::path git_record() const { return launcher.scratch("git-calls"); }
  std::string git_calls() const {
    return std::filesystem::exists(git_record()) ? read_file(git_record()) : std::string();
  }

  // A server as its start leaves it: the stop sender and the process id.
  struct Server {
    std::unique_ptr<platform::Child> process;
    std::optional<StopReceiver> stop;
  };
  Server start_server() {
    Server server{start_sleeper(), std::nullopt};
    auto [tx, rx] = make_stop_channel();
    server.stop.emplace(std::move(rx));
    **app.services().get<ServerControl>().stop_sender().try_lock() = std::move(tx);
    **app.services().get<ServerControl>().process().try_lock() = server.process->group();
    return server;
  }

  bool stop_message_arrived(Server& server) {
    auto received = asio::co_spawn(app.runtime().io(), server.stop->receive(), asio::use_future);
    return received.wait_for(30s) == std::future_status::ready;
  }

  TempLauncher launcher;
  ScopedEnv path_;
  FakeApp app;
};

}  // namespace

TEST_F(ExitCleanupTest, UndoesTheRecordedMirrorOnceWithTheGitThatWroteIt) {
  const GitMirrorChange change{launcher.scratch("bin/git").string(), kMirrorKey, "https://github.com/"};
  struct Case {
    const char* name;
    bool server;
    bool marker_only;  // left by a crashed run: in the marker file, not in memory
  };
  const Case cases[] = {
      {"server running", true, false},
      {"nothing running, a crashed run's marker", false, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(git_record());
    FakeApp crashed;
    record_git_mirror(c.marker_only ? crashed : app, change);
    ASSERT_TRUE(std::filesystem::exists(git_mirror_marker_path())) << c.name;
    std::optional<Server> server;
    if (c.server) server = start_server();

    run_exit_cleanup(app);
    run_exit_cleanup(app);  // a second run finds nothing left to undo

    EXPECT_EQ(git_calls(), std::string("config\n--global\n--unset\n") + kMirrorKey +
                               "\n^https://github\\.com/$\n")
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(git_mirror_marker_path())) << c.name;
    if (server) {
      EXPECT_TRUE(stop_message_arrived(*server)) << c.name;
      EXPECT_FALSE(mbl::testing::process_running(server->process->pid())) << c.name;
      server->process->wait();
      EXPECT_FALSE(app.services().get<ServerControl>().stop_sender().try_lock().value()->has_value());
      EXPECT_FALSE(*app.services().get<ServerControl>().process().try_lock().value());
    }
  }
}

TEST_F(ExitCleanupTest, NothingRecordedMeansNoGitRun) {
  auto server = start_server();
  run_exit_cleanup(app);
  EXPECT_TRUE(stop_message_arrived(server));
  server.process->wait();
  run_exit_cleanup(app);
  EXPECT_EQ(git_calls(), "");
}

TEST_F(ExitCleanupTest, RaisesFlagsClosesTheDesktopWindowAndEndsTheGitChild) {
  auto desktop = app.add_window("mossbell-desktop");
  auto& scan = app.services().get<ScanState>();
  auto& children = app.services().get<GitChildren>();
  auto git_child = start_sleeper();
  const auto pid = git_child->pid();
  children.add(pid);

  run_exit_cleanup(app);

  EXPECT_EQ(desktop->calls, std::vector<std::string>{"close"});
  EXPECT_TRUE(app.services().get<VersionInstallState>().cancelled.load());
  EXPECT_TRUE(scan.cancelled.load());
  EXPECT_FALSE(mbl::testing::process_running(pid));
  EXPECT_EQ(git_child->wait(), std::nullopt) << "ended by a signal";
  EXPECT_TRUE(children.take_all().empty());
}

TEST_F(ExitCleanupTest, LogLines) {
  ASSERT_TRUE(init_logging(launcher.data()).has_value());
  const auto log_has = [&](const std::string& text) {
    flush_log();
    return read_file(launcher.data() / "logs/launcher.log").find(text) != std::string::npos;
  };

  struct Case {
    const char* git_body;  // none: no such program
    const char* line;
  };
  const Case cases[] = {
      {"exit 0", "已还原全局 git proxy 设置"},
      {"exit 5", "git proxy 设置不存在，无需还原"},
      {"echo 'fatal: locked' >&2; exit 128",
       "还原 git proxy 失败(exit=exit status: 128): fatal: locked"},
      {nullptr, "运行 git config --unset 失败: "},
  };
  for (const auto& c : cases) {
    const auto git = launcher.scratch("tools/git");
    std::filesystem::remove(git);
    if (c.git_body) write_script(git, std::string(c.git_body) + "\n");
    restore_global_git_mirror({git.string(), kMirrorKey, "https://github.com/"});
    EXPECT_TRUE(log_has(c.line)) << c.line;
  }
  EXPECT_TRUE(log_has("正在还原全局 git proxy, git=\"" + launcher.scratch("tools/git").string() +
                      "\", key=" + kMirrorKey));

  auto server = start_server();
  auto git_child = start_sleeper();
  app.services().get<GitChildren>().add(git_child->pid());
  run_exit_cleanup(app);
  server.process->wait();
  git_child->wait();
  EXPECT_TRUE(log_has("尝试停止铃苑..."));
  EXPECT_TRUE(log_has(fmt::format("程序退出：正在终止 git 子进程 PID={}", git_child->pid())));
}
