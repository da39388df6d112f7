/*
 * Tests the POSIX process layer. run_and_capture runs a Command to completion and returns its exit
 * code and both output texts. spawn starts a Child whose stdout and stderr are split into lines
 * and passed to handlers on reader threads, and spawn_detached starts a process without a handle.
 * The cases cover exit codes and signals, start errors as system text, argument and environment
 * passing, UTF-8 repair, pipe floods, inherited descriptors, process groups, reaping, tree kills
 * and find_in_path. Children that report through files write to a .tmp name and rename it into
 * place, so a reader never sees a partial write.
 */
#include "platform/process.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <sstream>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/thread_failure.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"

namespace mbl::platform {
namespace {

using mbl::testing::process_running;
using mbl::testing::read_file;
using mbl::testing::ScopedEnv;
using mbl::testing::TempDir;
using mbl::testing::write_file;
using mbl::testing::write_script;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Polls `done` until it holds or a generous deadline passes.
template <class F>
bool eventually(F done) {
  // Checks once more after the deadline, so a condition that became true during the final sleep
  // still counts.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Builds a Command from a program and its arguments, leaving every other field at its default.
Command program(std::string name, std::vector<std::string> args = {}) {
  Command command;
  command.program = std::move(name);
  command.args = std::move(args);
  return command;
}

// Runs the script through /bin/sh -c, so the whole script is one argument.
Command sh(std::string script) { return program("/bin/sh", {"-c", std::move(script)}); }

// Collects the lines of one stream from its reader thread.
struct Lines {
  // Handlers run on reader threads, so each push happens under the mutex; the tests read `lines`
  // only after wait().
  std::mutex mutex;
  std::vector<std::string> lines;
  LineHandler handler() {
    return [this](std::string line) {
      std::lock_guard hold(mutex);
      lines.push_back(std::move(line));
    };
  }
};

TEST(RunAndCapture, ReportsExitCodeOrSignal) {
  struct Case {
    std::string script;
    std::optional<int> code;
  };
  // A death by signal reports no exit code (nullopt), and success() holds only for code 0; 255
  // checks the top of the range.
  for (const auto& c : std::vector<Case>{{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255},
                                         {"kill -TERM $$", std::nullopt},
                                         {"kill -KILL $$", std::nullopt}}) {
    auto out = run_and_capture(sh(c.script));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_code, c.code) << c.script;
    EXPECT_EQ(out->success(), c.code == 0) << c.script;
  }
}

TEST(RunAndCapture, ProgramThatCannotStartGivesTheSystemText) {
  TempDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::string error;
  };
  // run_and_capture, spawn and spawn_detached must each fail the same way for a bare name not on
  // PATH, a missing path, and a file without execute permission, returning the system's error
  // text.
  for (const auto& c : std::vector<Case>{
           {"mossbell-no-such-program", "No such file or directory"},
           {(dir / "missing").string(), "No such file or directory"},
           {(dir / "not-executable").string(), "Permission denied"},
       }) {
    auto out = run_and_capture(program(c.program));
    ASSERT_FALSE(out) << c.program;
    EXPECT_EQ(out.error(), c.error) << c.program;
    auto child = spawn(program(c.program));
    ASSERT_FALSE(child) << c.program;
    EXPECT_EQ(child.error(), c.error) << c.program;
    auto detached = spawn_detached(program(c.program));
    ASSERT_FALSE(detached) << c.program;
    EXPECT_EQ(detached.error(), c.error) << c.program;
  }
}

TEST(RunAndCapture, KeepsBothStreamsApartAndArgumentsVerbatim) {
  TempDir dir;
  // The script prints each argument in brackets on its own line, then writes to stderr and exits
  // with 4.
  auto script = write_script(dir / "echoargs", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                               "echo 'to stderr' >&2\nexit 4\n");
  auto out = run_and_capture(
      program(script.string(), {"two words", "$HOME", "a\"quote", "", "*"}));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->exit_code, 4);
  // The blank, "$HOME", the quote, the empty argument and "*" arrive unchanged, since nothing
  // parsed the arguments on the way.
  EXPECT_EQ(out->stdout_text, "[two words]\n[$HOME]\n[a\"quote]\n[]\n[*]\n");
  EXPECT_EQ(out->stderr_text, "to stderr\n");
}

TEST(RunAndCapture, ReplacesInvalidUtf8AndKeepsSplitCharacters) {
  // A valid character is printed in two writes with a pause, so it arrives
  // in two reads; it must still come out whole.
  auto out = run_and_capture(
      sh("printf 'a\\377b\\n'; printf '\\342\\202'; sleep 0.1; printf '\\254\\n'; "
         "printf '\\300\\257' >&2"));
  ASSERT_TRUE(out) << out.error();
  // On stdout the invalid byte \377 becomes one U+FFFD (EF BF BD), and the three-byte character
  // split across two writes arrives whole. On stderr each of the two bytes \300\257 becomes its
  // own replacement.
  EXPECT_EQ(out->stdout_text, "a\xEF\xBF\xBD" "b\n\xE2\x82\xAC\n");
  EXPECT_EQ(out->stderr_text, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(RunAndCapture, FloodOnBothPipesDoesNotDeadlock) {
  // Both pipes fill at once with 100000 lines each; reading only one pipe while the child blocked
  // on the other would hang.
  auto out = run_and_capture(sh("seq 1 100000 & seq 1 100000 >&2; wait"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->exit_code, 0);
  EXPECT_EQ(std::count(out->stdout_text.begin(), out->stdout_text.end(), '\n'), 100000);
  EXPECT_EQ(std::count(out->stderr_text.begin(), out->stderr_text.end(), '\n'), 100000);
  // The line counts and the final lines show that nothing was lost or reordered.
  EXPECT_TRUE(out->stdout_text.ends_with("\n99999\n100000\n"));
  EXPECT_TRUE(out->stderr_text.starts_with("1\n2\n"));
}

TEST(RunAndCapture, ChildStartsWithNullInputOwnGroupAndNoLeakedDescriptors) {
  TempDir dir;
  write_file(dir / "leak-marker", "");
  // A descriptor opened without close-on-exec, as a careless library would.
  const int leaked = ::open((dir / "leak-marker").c_str(), O_RDONLY);
  ASSERT_GE(leaked, 3);
  // The script prints where fd 0 points, field 5 of /proc/$$/stat (the process group id), its own
  // pid, then each open fd of the shell with its target.
  auto out = run_and_capture(sh(
      "readlink /proc/self/fd/0; cut -d' ' -f5 /proc/$$/stat; echo $$; "
      "find /proc/$$/fd -mindepth 1 -printf '%f %l\\n'"));
  ::close(leaked);
  ASSERT_TRUE(out) << out.error();
  std::istringstream lines(out->stdout_text);
  std::string input, group, pid;
  std::getline(lines, input);
  std::getline(lines, group);
  std::getline(lines, pid);
  EXPECT_EQ(input, "/dev/null");
  // A group id equal to the pid means the shell leads its own group.
  EXPECT_EQ(group, pid) << "the child leads a process group of its own";
  // The shell (looked at from its own child) holds its standard streams
  // and nothing else. No pipe in the script: while the shell sets one up it
  // holds both ends for a moment, which a listing could catch.
  std::vector<std::string> fds;
  for (std::string line; std::getline(lines, line);) {
    fds.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(line.find("leak-marker"), std::string::npos) << line;
  }
  // After sorting, the fd names must be exactly 0, 1 and 2; the leaked descriptor and any setup
  // pipe ends must be gone.
  std::ranges::sort(fds);
  EXPECT_THAT(fds, ElementsAre("0", "1", "2"));
}

TEST(RunAndCapture, InputModes) {
  // A piped input is closed at once: the child reads end-of-file.
  auto piped = sh("cat; echo done");
  // Nothing is ever written to the piped input, so cat reads end-of-file and the script goes on to
  // echo.
  piped.stdin_mode = Stdio::pipe;
  auto out = run_and_capture(piped);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "done\n");
}

TEST(RunAndCapture, OutputModesOtherThanPipeCaptureNothing) {
  auto command = sh("echo out; echo err >&2");
  // Null output modes discard the child's output, so both captured texts stay empty while the exit
  // code is still reported.
  command.stdout_mode = Stdio::null;
  command.stderr_mode = Stdio::null;
  auto out = run_and_capture(command);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->exit_code, 0);
  EXPECT_EQ(out->stdout_text, "");
  EXPECT_EQ(out->stderr_text, "");
}

TEST(RunAndCapture, EnvironmentChangesApplyInOrderOverOurs) {
  ScopedEnv inherited("MBL_TEST_INHERITED", "kept");
  ScopedEnv removed("MBL_TEST_REMOVED", "present");
  auto command = sh(
      "echo \"${MBL_TEST_INHERITED-unset} ${MBL_TEST_REMOVED-unset} ${MBL_TEST_NEW-unset} "
      "${MBL_TEST_TWICE-unset} ${MBL_TEST_BACK-unset}\"");
  // Changes apply in order: nullopt removes a variable and a later entry for the same name wins,
  // so TWICE ends as "second" and BACK ends unset. The "-unset" defaults in the script tell a
  // removed variable from an empty one.
  command.env = {{"MBL_TEST_REMOVED", std::nullopt},
                 {"MBL_TEST_NEW", "a=b c"},
                 {"MBL_TEST_TWICE", "first"},
                 {"MBL_TEST_TWICE", "second"},
                 {"MBL_TEST_BACK", "x"},
                 {"MBL_TEST_BACK", std::nullopt}};
  auto out = run_and_capture(command);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "kept unset a=b c second unset\n");
  EXPECT_STREQ(std::getenv("MBL_TEST_REMOVED"), "present") << "our own environment is untouched";
}

TEST(RunAndCapture, ProgramNameIsLookedUpOnTheChildsPath) {
  TempDir dir;
  write_script(dir / "bin" / "mbl-fake-tool", "echo found \"$1\"\n");
  auto command = program("mbl-fake-tool", {"x"});
  // The test's own PATH lacks dir/bin, so the first run fails. Once the child's environment sets
  // PATH, the name is found there, past the missing first entry.
  EXPECT_FALSE(run_and_capture(command)) << "not on our own PATH";
  command.env = {{"PATH", "/nonexistent:" + (dir / "bin").string() + ":/usr/bin:/bin"}};
  auto out = run_and_capture(command);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "found x\n");
}

TEST(RunAndCapture, WorkingFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sub folder");
  auto command = sh("pwd");
  // The folder name contains a blank, and pwd's output is compared with the canonical path.
  command.cwd = dir / "sub folder";
  auto out = run_and_capture(command);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text,
            std::filesystem::canonical(dir / "sub folder").string() + "\n");

  // A missing working folder makes the start fail with the system's error text.
  command.cwd = dir / "missing";
  auto failed = run_and_capture(command);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory");
}

TEST(Spawn, DeliversLinesOfBothStreamsInOrder) {
  Lines out, err;
  // "\r\n" ends a line like "\n" and drops the "\r", and a blank line gives "". A lone "\r" stays
  // inside the line, an unterminated final "last" is still delivered, and an invalid byte becomes
  // U+FFFD.
  auto child = spawn(sh("printf 'o1\\n'; printf 'e1\\n' >&2; printf 'o2\\r\\n\\n'; "
                        "printf 'e2\\r\\n' >&2; printf 'mid\\rdle\\nlast'; "
                        "printf '\\377tail' >&2"),
                     out.handler(), err.handler());
  ASSERT_TRUE(child) << child.error();
  // wait() returns the exit code, and by then every line has been delivered.
  EXPECT_EQ((*child)->wait(), 0);
  EXPECT_THAT(out.lines, ElementsAre("o1", "o2", "", "mid\rdle", "last"));
  EXPECT_THAT(err.lines, ElementsAre("e1", "e2", "\xEF\xBF\xBDtail"));
}

TEST(Spawn, FloodOfLinesOnBothPipes) {
  // The counters are atomic because the handlers run on reader threads; last_out is read only
  // after wait().
  std::atomic<int> out_count{0}, err_count{0};
  std::string last_out;
  auto child = spawn(sh("seq 1 100000 & seq 1 100000 >&2; wait"),
                     [&](std::string line) {
                       ++out_count;
                       last_out = std::move(line);
                     },
                     [&](std::string) { ++err_count; });
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->wait(), 0);
  EXPECT_EQ(out_count, 100000);
  EXPECT_EQ(err_count, 100000);
  EXPECT_EQ(last_out, "100000");
}

TEST(Spawn, KeepsReadingWhateverTheHandlerDoes) {
  // A handler that throws, and one that is missing: the child must still be
  // able to write everything (far more than a pipe holds) and end.
  // The first failure reaches the installed sink, once per stream.
  std::atomic<int> failures = 0;
  // The sink receives exceptions that escape the reader threads.
  set_thread_failure_sink([&](const std::exception_ptr&) { ++failures; });
  int calls = 0;
  // stderr has no handler, and stdout's handler throws on every line. It is still called for all
  // 50000 lines, so reading goes on past each failure.
  auto child = spawn(sh("seq 1 50000; seq 1 50000 >&2"), [&](std::string) {
    ++calls;
    throw std::runtime_error("handler failed");
  });
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->wait(), 0);
  set_thread_failure_sink(nullptr);
  EXPECT_EQ(calls, 50000);
  // 50000 throws reach the sink as a single failure.
  EXPECT_EQ(failures, 1);
}

TEST(Spawn, WaitTwiceGivesTheSameResult) {
  // A second wait() returns the stored result.
  auto child = spawn(sh("exit 7"));
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->wait(), 7);
  EXPECT_EQ((*child)->wait(), 7);
}

// Starts a shell that starts a grandchild in the background and prints its
// pid; the grandchild keeps the output pipe open.
struct Tree {
  std::unique_ptr<Child> child;
  long grandchild = 0;
};

Tree start_tree(const std::string& grandchild_script) {
  // Shared with the reader thread, which outlives this function.
  struct Seen {
    std::mutex mutex;
    std::condition_variable ready;
    long grandchild = 0;
  };
  // A shared pointer keeps Seen alive for the reader thread after start_tree returns.
  auto seen = std::make_shared<Seen>();
  // $! is the background grandchild's pid, echoed as the first line, and only that line is used.
  // `wait` keeps the shell alive while the grandchild runs.
  auto child = spawn(sh(grandchild_script + " & echo $!; wait"), [seen](std::string line) {
    std::lock_guard hold(seen->mutex);
    if (seen->grandchild == 0) seen->grandchild = std::stol(line);
    seen->ready.notify_all();
  });
  if (!child) throw std::runtime_error(child.error());
  std::unique_lock hold(seen->mutex);
  // Throws if no pid arrives within 20 s.
  if (!seen->ready.wait_for(hold, 20s, [&] { return seen->grandchild != 0; }))
    throw std::runtime_error("no grandchild pid");
  return Tree{std::move(*child), seen->grandchild};
}

TEST(Spawn, KillTreeEndsTheGrandchildren) {
  // The second grandchild ignores TERM and is only ended by the KILL that
  // follows the grace time.
  for (const std::string grandchild : {"sleep 300", "trap '' TERM; sleep 300"}) {
    auto tree = start_tree(grandchild);
    ASSERT_TRUE(process_running(tree.grandchild));
    tree.child->kill_tree();
    // The child ended by a signal, so wait() gives nullopt.
    EXPECT_EQ(tree.child->wait(), std::nullopt) << grandchild;
    EXPECT_TRUE(eventually([&] { return !process_running(tree.grandchild); })) << grandchild;
  }
}

TEST(Spawn, KillEndsTheChildAloneAndTreeByPidEndsTheRest) {
  auto tree = start_tree("sleep 300");
  // The pid is kept so kill_process_tree can be called after the child is gone.
  const auto pid = tree.child->pid();
  tree.child->kill();
  EXPECT_TRUE(eventually([&] { return !process_running(pid); }));
  // kill() signals only the child, so the grandchild lives on.
  EXPECT_TRUE(process_running(tree.grandchild)) << "kill() leaves the group alone";
  // Given the dead child's pid, kill_process_tree still reaches the grandchild.
  kill_process_tree(pid);
  EXPECT_TRUE(eventually([&] { return !process_running(tree.grandchild); }));
  // The grandchild held the pipe: wait() ends only once it is gone.
  EXPECT_EQ(tree.child->wait(), std::nullopt);
  kill_process_tree(pid);  // gone by now: nothing happens
}

TEST(KillProcessTree, NeverEndsTheCallersOwnGroup) {
  // In a forked process of its own group, so a fault cannot take the test
  // runner down: the child survives the call and exits normally.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The forked child makes itself a group leader, then calls kill_process_tree with its own group,
  // 0 and 1. Reaching _exit(0) shows none of these calls ended it.
  if (pid == 0) {
    ::setpgid(0, 0);
    kill_process_tree(static_cast<std::uint32_t>(::getpgrp()));
    kill_process_tree(0);
    kill_process_tree(1);
    ::_exit(0);
  }
  int status = 0;
  // The parent reaps the child and requires a normal exit with status 0.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Runs a child that writes its pid into a file and returns that pid.
long pid_written_by(const std::function<void(const Command&)>& start, const TempDir& dir) {
  // The pid file is written to .tmp and renamed, so read_file never sees a partial number.
  const auto file = dir / "pid";
  start(sh("echo $$ > '" + file.string() + ".tmp'; mv '" + file.string() + ".tmp' '" +
           file.string() + "'"));
  // Returns 0 if no pid file appears, which callers reject with ASSERT_GT.
  if (!eventually([&] { return std::filesystem::exists(file); })) return 0;
  return std::stol(read_file(file));
}

// A process that has ended but was never reaped still has a /proc entry.
bool reaped(long pid) {
  // The /proc entry disappears only once the ended process has been reaped.
  return eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); });
}

TEST(SpawnDetached, LeavesNoZombie) {
  TempDir dir;
  const long pid = pid_written_by(
      [](const Command& c) { ASSERT_TRUE(spawn_detached(c)); }, dir);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(reaped(pid));
}

TEST(Spawn, DroppedChildIsStillReaped) {
  TempDir dir;
  const long pid = pid_written_by(
      [](const Command& c) {
        // The Child handle is destroyed at the end of the lambda without wait(), yet the process
        // must still be reaped.
        auto child = spawn(c);
        ASSERT_TRUE(child);
      },
      dir);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(reaped(pid));
}

TEST(FindInPath, FirstExecutableFileInOrder) {
  TempDir dir;
  write_file(dir / "a" / "tool", "not executable");
  std::filesystem::create_directories(dir / "b" / "folder");
  write_script(dir / "b" / "tool", "");
  write_script(dir / "c" / "tool", "");
  write_script(dir / "c" / "folder", "");
  // "::" places an empty entry between a and b.
  ScopedEnv path("PATH", (dir / "a").string() + "::" + (dir / "b").string() + ":" +
                             (dir / "c").string());
  // a/tool is not executable and b/folder is a directory, so tool comes from b and folder from c.
  // An empty name and a name with a slash give nullopt.
  EXPECT_EQ(find_in_path("tool"), dir / "b" / "tool");
  EXPECT_EQ(find_in_path("folder"), dir / "c" / "folder");
  EXPECT_EQ(find_in_path("missing"), std::nullopt);
  EXPECT_EQ(find_in_path(""), std::nullopt);
  EXPECT_EQ(find_in_path("b/tool"), std::nullopt);
}

TEST(FindInPath, EmptyEntryIsNotTheCurrentFolder) {
  TempDir dir;
  write_script(dir / "here-only", "");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScopedEnv path("PATH", ":/nonexistent:");
  auto found = find_in_path("here-only");
  // The current folder is restored before the check, so a failure does not leave it changed.
  std::filesystem::current_path(old);
  EXPECT_EQ(found, std::nullopt);
}

}  // namespace
}  // namespace mbl::platform
