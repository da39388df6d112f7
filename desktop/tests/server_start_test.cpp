// The server started through the real dispatcher with the fixture version
// and the machine's Node.js: its output and end as events, the refusals,
// the lock that serialises starts and stops, the process group that a stop
// or the server's own end takes down, the missing-package report, and the
// installation of missing top-level packages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/settings_store.h"
#include "platform/process.h"
#include "utils/crash.h"
#include "support/log_capture.h"
#include "support/server_fixture.h"
#include "support/tool_fixtures.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The dispatcher's answer for a command that succeeds with no value is JSON null.
const Answer kNull{true, "null"};

// A refusal answers false with its message as a JSON string.
Answer error(const std::string& text) { return {false, Json(text).dump()}; }

// Keeps, in order, the lines that begin with prefix.
std::vector<std::string> starting_with(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

// The number at the end of a line such as "INFO: GRANDCHILD 123".
long number_after(const std::string& line, std::string_view prefix) {
  // std::stol reads the digits after the prefix and throws if none follow, which ends the test.
  return std::stol(line.substr(prefix.size()));
}

// The log line that carries the grandchild's pid.
constexpr std::string_view kGrandchild = "INFO: GRANDCHILD ";
// The first log line of a start; it carries the server's pid.
constexpr std::string_view kStarted = "INFO: Started successfully! Process PID: ";

class ServerStart : public ServerTest {};

// The launcher of a crash test: the fixture's set-up, made in a child
// process of its own, which starts the server for real and then crashes.
class CrashingLauncher : public ServerTest {
 public:
  // Empty, because the class is only built to run the fixture's set-up inside a forked child, not
  // run as a test.
  void TestBody() override {}

  // Writes "<server> <grandchild> <launcher folder>" to `report` once the
  // server runs with its grandchild, then runs `crash`.
  [[noreturn]] void start_then_crash(int report, const std::function<void()>& crash) {
    // Inside the forked child, gtest assertions cannot reach the parent. The exit codes 90, 91 and
    // 92 therefore tell where it stopped; 92 means crash returned.
    server_does("grandchild");
    if (start() != kNull) _exit(90);
    const long grandchild = number_after(wait_for_line(std::string(kGrandchild)), kGrandchild);
    const long server = number_after(wait_for_line(std::string(kStarted)), kStarted);
    // The parent of the launcher folder is reported so the parent process can remove it, because
    // the crashing child never reaches its own tear-down.
    const auto line = fmt::format("{} {} {}\n", server, grandchild, launcher.folder().parent_path().string());
    if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(91);
    crash();
    _exit(92);
  }
};

// Reads until end of file, retrying after EINTR and stopping on any other error. End of file comes
// only once every copy of the write end is closed.
std::string read_to_end(int fd) {
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  return out;
}

}  // namespace

TEST_F(ServerStart, ForwardsBothStreamsInOrderAndReportsTheEnd) {
  // The log expected below shows that CR-LF endings are stripped and that a last line without a
  // newline is still forwarded.
  server_does("ready,streams,binary,crlf,exit");
  ASSERT_EQ(start(), kNull);
  wait_for("process-exit");
  const auto log = process_log();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log[0].starts_with("INFO: Started successfully! Process PID: ")) << log[0];
  const std::vector<std::string> out = {"INFO: MossBell is listening on IPv4: 127.0.0.1:8000",
                                        "INFO: Go to: http://127.0.0.1:8000/ to open MossBell",
                                        "INFO: out one",
                                        "INFO: out two",
                                        "INFO: bad \xEF\xBF\xBD\xEF\xBF\xBD line",
                                        "INFO: after bad",
                                        "INFO: crlf line",
                                        "INFO: partial"};
  std::vector<std::string> got_out;
  for (const auto& line : log)
    if (line.starts_with("INFO: ") && !line.starts_with("INFO: Started") && !line.starts_with("INFO: 进程"))
      got_out.push_back(line);
  EXPECT_EQ(got_out, out) << "a stray byte is replaced and never stops the reader";
  EXPECT_EQ(starting_with(log, "ERROR: "),
            (std::vector<std::string>{"ERROR: err one", "ERROR: bad \xEF\xBF\xBD err", "ERROR: after bad err"}));
  // The end message must come after every output line of both streams.
  EXPECT_EQ(log.back(), "INFO: 进程已退出") << "every output line comes before the end";
  const auto events = app.events();
  // process-exit, with a null payload, is the very last event.
  EXPECT_EQ(events.back().name, "process-exit");
  EXPECT_TRUE(events.back().payload.is_null());
  EXPECT_FALSE(running());
  EXPECT_TRUE(payloads("bell-desktop-ready").empty() && payloads("bell-network-ready").empty())
      << "normal mode announces nothing";
}

TEST_F(ServerStart, ASecondStartIsRefusedWhileOneRuns) {
  server_does("ready");
  ASSERT_EQ(start(), kNull);
  EXPECT_TRUE(running());
  EXPECT_EQ(start(), error("Process is already running"));
  // The refused start launched nothing, so only one start line was logged.
  EXPECT_EQ(starting_with(process_log(), "INFO: Started").size(), 1u);
  ASSERT_EQ(stop(), kNull);
  wait_for("process-exit");
  // A stop ends the log with a different message from a server that exits by itself.
  EXPECT_EQ(process_log().back(), "INFO: 进程已被终止");
  EXPECT_FALSE(running());
  // Stopping when nothing runs still answers null.
  EXPECT_EQ(stop(), kNull) << "a stop with nothing running does nothing";
}

// The server ignores SIGTERM and has a child of its own; stop must still end both.
TEST_F(ServerStart, StopEndsTheWholeGroupEvenWhenTheServerIgnoresTerm) {
  server_does("stubborn,grandchild");
  ASSERT_EQ(start(), kNull);
  const long grandchild = number_after(wait_for_line(std::string(kGrandchild)), kGrandchild);
  const long server = number_after(wait_for_line(std::string(kStarted)), kStarted);
  // This precondition makes the later check of the grandchild's end meaningful.
  ASSERT_TRUE(process_running(grandchild));
  ASSERT_EQ(stop(), kNull);
  // The check polls, because the processes may end after stop has returned.
  EXPECT_TRUE(eventually([&] { return !process_running(server) && !process_running(grandchild); }));
  wait_for("process-exit");
  EXPECT_FALSE(running());
}

TEST_F(ServerStart, AServerThatEndsByItselfTakesItsChildrenAlong) {
  // The grandchild keeps the output pipes open: the end is still reported.
  server_does("grandchild,exit");
  ASSERT_EQ(start(), kNull);
  const long grandchild = number_after(wait_for_line(std::string(kGrandchild)), kGrandchild);
  // process-exit still arrives while the grandchild holds the output pipes open.
  wait_for("process-exit");
  EXPECT_FALSE(process_running(grandchild));
  EXPECT_EQ(process_log().back(), "INFO: 进程已退出");
}

TEST_F(ServerStart, MissingPackagesAreReportedOnceBeforeTheEnd) {
  server_does("missing,exit");
  ASSERT_EQ(start(), kNull);
  wait_for("process-exit");
  const auto reports = payloads("bell-missing-dep");
  ASSERT_EQ(reports.size(), 1u);
  // qv_dir is the version folder that the server was started from.
  EXPECT_EQ(reports[0], (Json{{"packages", {"left-pad", "@scope/pkg"}}, {"qv_dir", version_dir.string()}}));
  std::vector<std::string> order;
  for (const auto& e : app.events())
    if (e.name != "process-log") order.push_back(e.name);
  // The single report comes before process-exit, and no other non-log event comes between.
  EXPECT_EQ(order, (std::vector<std::string>{"bell-missing-dep", "process-exit"}));
}

TEST_F(ServerStart, DesktopAndNetworkModesAnnounceWhereTheServerAnswers) {
  struct Case {
    const char* mode;
    const char* event;
    Json payload;
  };
  const Case cases[] = {
      {"desktop", "bell-desktop-ready", "http://127.0.0.1:8000/"},
      {"public", "bell-network-ready", Json{{"mode", "public"}, {"port", 8000}}},
  };
  // This behaviour holds for both starts, and each run is expected to give exactly one event of
  // its mode.
  server_does("ready,ready,exit");
  for (const auto& c : cases) {
    change_settings(app, [&](AppConfig& config) { config.launch_mode = c.mode; });
    // Counting the earlier exits makes wait_for wait for this run's end, not the previous case's.
    const auto before = payloads("process-exit").size();
    ASSERT_EQ(start(), kNull) << c.mode;
    wait_for("process-exit", before + 1);
    EXPECT_EQ(payloads(c.event), std::vector<Json>{c.payload}) << c.mode << ": once per server";
  }
}

// In lan mode the server gets --browserLaunchEnabled false and a whitelist of loopback and private
// ranges. The custom proxy goes out under both the upper- and lower-case variable names, and PATH
// is only the fixture's bin.
TEST_F(ServerStart, TheServerGetsTheLaunchArgumentsAndVariables) {
  server_does("report,exit");
  change_settings(app, [](AppConfig& config) {
    config.launch_mode = "lan";
    config.data_mode = "local";
    config.network_proxy = {ProxyMode::custom, "127.0.0.1", 7890};
  });
  ASSERT_EQ(start(), kNull);
  const auto line = wait_for_line("INFO: FIXTURE_REPORT ");
  const Json report = Json::parse(line.substr(std::string("INFO: FIXTURE_REPORT ").size()));
  EXPECT_EQ(report["args"], Json::parse(R"(["--browserLaunchEnabled", "false"])"));
  // Compared after canonical, because the server reports its resolved working folder.
  EXPECT_EQ(fs::path(report["cwd"].get<std::string>()), fs::canonical(version_dir));
  EXPECT_EQ(report["env"]["MOSSBELL_DATA_DIR"], (version_dir / "data").string());
  EXPECT_TRUE(fs::is_directory(version_dir / "data")) << "the local data folder is made";
  EXPECT_EQ(report["env"]["MOSSBELL_WHITELIST"],
            R"(["127.0.0.1", "::1", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"])");
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"})
    EXPECT_EQ(report["env"][name], "http://127.0.0.1:7890") << name;
  EXPECT_EQ(report["env"]["PATH"], bin.string());
  wait_for("process-exit");
}

// No refusal logs anything. In local mode the data folder is made before server.js is looked for,
// so the missing version still gets a data folder.
TEST_F(ServerStart, RefusesWhatCannotStart) {
  struct Case {
    const char* name;
    std::function<void(AppConfig&)> settings;
    std::function<void()> files;
    Answer answer;
  };
  const Case cases[] = {
      {"no version", [](AppConfig& c) { c.mossbell.version = {"/somewhere", "", false}; }, [] {},
       error("No version selected")},
      {"no folder", [](AppConfig& c) { c.mossbell.version = {"", "9.9.9", false}; }, [] {},
       error("Directory for version 9.9.9 not found")},
      {"no server.js", [](AppConfig& c) { c.mossbell.version = {"", "1.0.0", false}; },
       [this] { fs::remove(version_dir / "server.js"); }, error("server.js not found")},
      {"local mode, no folder",
       [this](AppConfig& c) {
         // A version path under the scratch area that does not exist.
         c.mossbell.version = {launcher.scratch("gone").string(), "2.0.0", false};
         c.data_mode = "local";
       },
       [] {}, error("server.js not found")},
      {"a Node.js that cannot run", [](AppConfig& c) { c.mossbell.version = {"", "3.0.0", false}; },
       [this] {
         install_version("3.0.0");
         // A file that cannot be executed as node makes the spawn fail, and its system error text
         // ends the answer.
         write_file(launcher.data() / "node/bin/node", "not a program");
       },
       error("Failed to start: Permission denied")},
  };
  for (const auto& c : cases) {
    change_settings(app, c.settings);
    c.files();
    EXPECT_EQ(start(), c.answer) << c.name;
    EXPECT_FALSE(running()) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(launcher.scratch("gone") / "data")) << "its data folder was made first";
  EXPECT_TRUE(payloads("process-log").empty());
  // With lang zh-CN the refusal message is localised.
  change_settings(app, [](AppConfig& c) { c.lang = "zh-CN"; c.mossbell.version = {}; });
  EXPECT_EQ(start(), error("未选择铃苑版本，请先在版本页面选择或安装"));
}

namespace {

// npm on the search path that records its arguments, takes `seconds`, then
// puts each named package into node_modules, or fails with `exit_code`.
void fake_npm(const fs::path& bin, const fs::path& record, int seconds, int exit_code = 0) {
  // The fake records each call except "-v", sleeps, and prints one line. It then either exits with
  // exit_code or creates node_modules/<name> for every argument after "--", so a later check finds
  // the packages installed.
  write_script(bin / "npm", "[ \"$1\" = -v ] && exit 0\necho \"$*\" >> '" + record.string() +
                                "'\n/bin/sleep " + std::to_string(seconds) +
                                "\necho 'added 1 package'\n[ " + std::to_string(exit_code) +
                                " = 0 ] || exit " + std::to_string(exit_code) +
                                "\nseen=0; for a; do [ $seen = 1 ] && /bin/mkdir -p node_modules/$a; "
                                "[ \"$a\" = -- ] && seen=1; done; exit 0\n");
}

}  // namespace

TEST_F(ServerStart, MissingTopLevelPackagesAreInstalledBeforeTheLaunch) {
  server_does("ready");
  // Even without package.json, socket.io is checked and installed, while express is skipped
  // because its node_modules folder exists.
  fs::remove(version_dir / "package.json");
  fs::create_directories(version_dir / "node_modules/express");
  const fs::path record = launcher.scratch("npm-calls");
  fake_npm(bin, record, 0);
  ASSERT_EQ(start(), kNull);
  EXPECT_NE(recorded(record).find("-- socket.io\n"), std::string::npos) << recorded(record);
  const auto log = process_log();
  ASSERT_GE(log.size(), 4u);
  // The installation messages come before the start line, so the installation runs before the
  // launch.
  EXPECT_EQ(log[0], "INFO: Missing dependencies detected, auto-installing: socket.io");
  EXPECT_EQ(log[1], "INFO: [npm] added 1 package");
  EXPECT_EQ(log[2], "INFO: Missing dependencies installed. Continuing startup...");
  EXPECT_TRUE(log[3].starts_with("INFO: Started successfully!")) << log[3];
}

TEST_F(ServerStart, AFailedInstallationEndsTheStart) {
  // The missing packages are named in the manifest's order, and the failure text is both the
  // answer and the last log line.
  write_file(version_dir / "package.json", R"({"dependencies": {"yaml": "^2", "@scope/pkg": "1"}})");
  fake_npm(bin, launcher.scratch("npm-calls"), 0, 1);
  const std::string text =
      "ERROR: Dependency installation failed, aborting: Failed to install missing packages [yaml, "
      "@scope/pkg], exit code: Some(1)";
  EXPECT_EQ(start(), error(text));
  EXPECT_EQ(process_log().back(), text);
  EXPECT_FALSE(running());

  // Unparsable JSON or dependencies that are not an object give no candidates, so the start goes
  // ahead without npm.
  for (const char* manifest : {"{not json", R"({"dependencies": ["yaml"]})"}) {
    write_file(version_dir / "package.json", manifest);
    server_does("exit");
    const auto before = payloads("process-exit").size();
    EXPECT_EQ(start(), kNull) << manifest << ": no candidates, no installation";
    wait_for("process-exit", before + 1);
  }
}

TEST_F(ServerStart, StartsAndStopsWaitForAStartUnderWay) {
  // The first start spends a second installing a package, holding the lock.
  // Each later call would answer otherwise if it did not wait: the second
  // start would launch a second server, the status would be false and the
  // stop would find nothing to stop.
  server_does("ready");
  write_file(version_dir / "package.json", R"({"dependencies": {"slow-pkg": "1"}})");
  fake_npm(bin, launcher.scratch("npm-calls"), 1);
  auto later = [&](const char* command) {
    // The delay lets the first start take the lock before the other calls arrive; the one-second
    // npm keeps holding it while they wait.
    std::this_thread::sleep_for(150ms);
    return std::async(std::launch::async, [this, command] { return call(command); });
  };
  auto first = std::async(std::launch::async, [this] { return start(); });
  auto second = later("start_mossbell");
  auto status = later("check_mossbell_status");
  auto stopping = later("stop_mossbell");

  EXPECT_EQ(first.get(), kNull);
  EXPECT_EQ(second.get(), error("Process is already running"));
  // The status is true because the check waited until the first start had launched the server.
  EXPECT_EQ(status.get(), (Answer{true, "true"}));
  EXPECT_EQ(stopping.get(), kNull);
  wait_for("process-exit");
  EXPECT_EQ(starting_with(process_log(), "INFO: Started").size(), 1u);
  EXPECT_EQ(process_log().back(), "INFO: 进程已被终止");
  EXPECT_FALSE(running());
}

TEST_F(ServerStart, ThePortIsFreedOfTheLaunchersOwnLeftoverServerOnly) {
  // A server of an earlier run still listens on the port.
  platform::Command leftover;
  // The leftover runs server.js from the version folder on the fixture's port, as an earlier
  // server of the launcher would.
  leftover.program = (bin / "node").string();
  leftover.args = {"server.js"};
  leftover.cwd = version_dir;
  leftover.env = {{"FIXTURE_SERVER", "listen"}, {"FIXTURE_PORT", std::to_string(port)}};
  std::promise<void> listening;
  // A shared once_flag guards set_value, which throws std::future_error if called twice.
  auto child = platform::spawn(leftover, [&, once = std::make_shared<std::once_flag>()](std::string line) {
    if (line == "LISTENING") std::call_once(*once, [&] { listening.set_value(); });
  });
  ASSERT_TRUE(child) << child.error();
  // Waiting until it listens makes sure the port is taken when start runs.
  listening.get_future().wait();
  server_does("ready");
  LogCapture log;
  ASSERT_EQ(start(), kNull);
  // wait gives no value for a process ended by a signal.
  EXPECT_FALSE((*child)->wait().has_value()) << "ended by a signal";
  EXPECT_NE(log.text().find(fmt::format("Port {} is in use, trying to cleanup existing process", port)),
            std::string::npos);
  EXPECT_NE(log.text().find(fmt::format("已结束占用端口 {} 的旧铃苑进程: PID={} (node)", port,
                                        (*child)->pid())),
            std::string::npos)
      << log.text();
  ASSERT_EQ(stop(), kNull);
  wait_for("process-exit");

  // Another program on the port is left alone.
  platform::Command other;
  // A plain node -e listener, not server.js from a version folder, so the start must leave it
  // running.
  other.program = (bin / "node").string();
  other.args = {"-e", "require('net').createServer().listen(" + std::to_string(port) +
                          ", '127.0.0.1', () => console.log('LISTENING'))"};
  std::promise<void> other_listening;
  auto foreign = platform::spawn(other, [&, once = std::make_shared<std::once_flag>()](std::string line) {
    if (line == "LISTENING") std::call_once(*once, [&] { other_listening.set_value(); });
  });
  ASSERT_TRUE(foreign);
  other_listening.get_future().wait();
  LogCapture refused;
  EXPECT_EQ(start(), error("Port " + std::to_string(port) +
                           " is still in use. Please check and close the process manually."));
  // The start refused instead of killing the foreign holder.
  EXPECT_TRUE(process_running((*foreign)->pid()));
  EXPECT_NE(refused.text().find(fmt::format("PID={} (node)", (*foreign)->pid())), std::string::npos)
      << "the holder is named in the log";
  (*foreign)->kill_tree();
  (*foreign)->wait();
}

// Each case forks a launcher that starts a real server and then crashes. The parent reads the pids
// back and expects the crash handlers to have ended the server's whole group.
TEST(LauncherCrash, TakesTheRunningServersProcessGroupAlong) {
  struct Case {
    const char* name;
    int sig;
    std::function<void()> crash;
  };
  const Case cases[] = {
      {"fatal signal", SIGSEGV, [] { std::raise(SIGSEGV); }},
      {"uncaught exception", SIGABRT, [] { std::thread([] { throw std::runtime_error("gave up"); }).join(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int report[2];
    // O_CLOEXEC keeps the server, spawned by the child, from inheriting the write end; otherwise
    // read_to_end would not see end of file while the server lived.
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    // Flushing before fork keeps buffered output from being written by both processes.
    std::fflush(stdout);
    const pid_t launcher = fork();
    if (launcher == 0) {
      ::close(report[0]);
      // Core dumps are turned off for the deliberate crash.
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      install_crash_handlers();
      CrashingLauncher().start_then_crash(report[1], c.crash);
    }
    ::close(report[1]);
    // This returns only once the child and anything that inherited the write end have closed it.
    std::istringstream line(read_to_end(report[0]));
    ::close(report[0]);
    int status = 0;
    ::waitpid(launcher, &status, 0);
    long server = 0;
    long grandchild = 0;
    std::string folder;
    line >> server >> grandchild >> folder;
    // Requiring a pid above 1 also keeps the later kill(-server) off process group 0, and off -1,
    // which signals every permitted process.
    ASSERT_GT(server, 1) << "the server never ran";
    // The launcher must die of the crash's own signal. The uncaught exception reaches
    // std::terminate, which aborts with SIGABRT.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_TRUE(eventually([&] { return !process_running(server) && !process_running(grandchild); }));
    ::kill(-static_cast<pid_t>(server), SIGKILL);
    // Removes the folder that the crashed child could not clean up.
    fs::remove_all(folder);
  }
}
