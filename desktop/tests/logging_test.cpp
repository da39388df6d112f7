/*
 * Exercises the logging stack: the target filter read from an environment variable, and the line
 * formatter in both its fixed-buffer and growable forms. It also covers init_logging's handling of
 * the log folder, the queued writers to launcher.log and standard output, and the single crash
 * line written for panics, escaping exceptions, terminate and fatal signals. The logger is
 * process-wide and starts once, so each end-to-end test forks through run_logged. That sets the
 * environment, redirects stdout and stderr to files, starts the log and runs a body. The parent
 * then compares the three outputs and the wait status.
 */
#include "async/runtime.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"
#include "utils/crash.h"
#include "utils/log.h"
#include "utils/log_backend.h"
#include "utils/log_filter.h"
#include "utils/log_line.h"
#include "utils/logging.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using mbl::log::Filter;
using mbl::log::Level;
using mbl::testing::read_file;
using mbl::testing::TempDir;
using mbl::testing::write_file;

namespace {

// ---------------------------------------------------------------------------
// The log is process-wide and starts once, so every run of init_logging
// happens in a child process; this process never starts it (and so stays
// free of threads, which keeps fork safe).

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Everything the parent learns about a finished child: the raw waitpid status and the three
// captured outputs.
struct ChildRun {
  int status = 0;
  std::string file;    // launcher.log afterwards
  std::string out;     // standard output
  std::string err;     // standard error
  // The child's process id, which is also the thread id its main thread logs on Linux.
  pid_t pid = 0;

  // Passes only for a normal exit with code 0, so the set-up failure codes below count as
  // failures.
  bool exited_cleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  // True when the child died from signal sig rather than exiting.
  bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

// Child exit codes for set-up failures, so a broken child does not pass.
constexpr int kInitFailed = 90;
// The body threw; inline codes 92 and 93 mark other child-side failures.
constexpr int kBodyThrew = 91;

// Opens (and truncates) the target and puts it in place of fd. A failure ends the child with
// kInitFailed rather than running with the wrong outputs.
void redirect(int fd, const fs::path& to) {
  const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (target < 0 || ::dup2(target, fd) < 0) _exit(kInitFailed);
  ::close(target);
}

// Sets `env`, starts the log in `dir` and runs `body`, in a child that ends
// with a normal exit unless the body ends it otherwise.
ChildRun run_logged(const TempDir& dir, const Env& env, const std::function<void()>& body,
                    const std::function<void()>& before_init = [] {}) {
  // Flushing before fork keeps buffered parent output from being written a second time by the
  // child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    // No core files for the crashes the signal tests cause on purpose.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A nullopt value unsets the variable, so whatever the parent inherited cannot affect the
    // child.
    for (const auto& [name, value] : env) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    // Redirected before init_logging, so the logger's standard output writer lands in the file.
    redirect(STDOUT_FILENO, dir / "stdout.txt");
    redirect(STDERR_FILENO, dir / "stderr.txt");
    // The try also covers before_init, which runs before the log exists.
    try {
      before_init();
      if (!mbl::init_logging(dir.path())) _exit(kInitFailed);
      body();
    } catch (...) {
      _exit(kBodyThrew);
    }
    // std::exit rather than _exit, so exit-time handlers run. The burst tests need them to find
    // every queued line in the file.
    std::exit(0);
  }
  ChildRun run;
  run.pid = pid;
  // The files are read only after the child has fully ended, when nothing more can be written.
  waitpid(pid, &run.status, 0);
  run.file = read_file(dir / "logs/launcher.log");
  run.out = read_file(dir / "stdout.txt");
  run.err = read_file(dir / "stderr.txt");
  return run;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_containing(const std::string& text, std::string_view needle) {
  std::vector<std::string> out;
  for (auto& line : lines_of(text))
    if (line.find(needle) != std::string::npos) out.push_back(line);
  return out;
}

std::string strip_colour(const std::string& text) {
  // Removes ANSI SGR sequences (ESC, "[", digits and semicolons, "m") so coloured standard output
  // can be compared with the plain file.
  return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

// time, level, thread, file:line followed by a colon, message.
const std::regex kLine(
    R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) (ERROR| WARN| INFO|DEBUG) (\d+) (\S+):(\d+): (.*)$)");

// The prefix every crash line's message starts with; tests match on it rather than on the whole
// text.
constexpr std::string_view kCrash = "程序发生致命崩溃 (Panic) @ ";

// NO_COLOR=1 turns colour off, and the filter variable is unset so the default filter applies.
const Env kPlain = {{"NO_COLOR", "1"}, {"MOSSBELL_LOG", std::nullopt}};

// Polls the child's own log until `needle` shows up (bounded).
void wait_for_log(const TempDir& dir, std::string_view needle) {
  // Up to 1000 × 10 ms, about ten seconds. On timeout it simply returns, and the caller's later
  // checks fail.
  for (int i = 0; i < 1000; ++i) {
    if (read_file(dir / "logs/launcher.log").find(needle) != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(LogFilter, MatchesTargetsByTheLongestPathPrefix) {
  struct Check {
    const char* target;
    Level level;
    bool allowed;
  };
  struct Case {
    const char* filter;
    std::vector<Check> checks;
  };
  // One case traced: under "error,a=debug,a::b=warn", the target a::b::c takes a::b's warn, so
  // info is refused. a::bc matches only a, since a prefix ends at "::", so debug passes. z matches
  // nothing and falls to error. In the other cases, bare levels later in the text override earlier
  // ones. Level names ignore letter case but targets do not. Spaces around entries and a trailing
  // comma are allowed.
  const std::vector<Case> cases = {
      {"info,mossbell_launcher_lib=debug",
       {{"mossbell_launcher_lib", Level::debug, true},
        {"mossbell_launcher_lib::node", Level::debug, true},
        {"mossbell_launcher_libx", Level::debug, false},  // a prefix ends at "::"
        {"other", Level::debug, false},
        {"other", Level::info, true}}},
      {"warn",
       {{"mossbell_launcher_lib::config", Level::info, false},
        {"mossbell_launcher_lib::config", Level::warn, true},
        {"mossbell_launcher_lib::config", Level::error, true}}},
      {"error,a=debug,a::b=warn",
       {{"a::b::c", Level::info, false},
        {"a::b", Level::warn, true},
        {"a::bc", Level::debug, true},
        {"a", Level::debug, true},
        {"z", Level::warn, false}}},
      // The longest target wins wherever it stands; equal targets: the later.
      {"a::b=warn,a=debug", {{"a::b", Level::info, false}, {"a::x", Level::debug, true}}},
      {"a=debug,a=error", {{"a", Level::warn, false}, {"a", Level::error, true}}},
      {"info,warn", {{"x", Level::info, false}}},
      // Without a bare level, unnamed targets log nothing.
      {"a=debug", {{"a", Level::debug, true}, {"b", Level::error, false}}},
      {"off,a=info", {{"b", Level::error, false}, {"a", Level::info, true}}},
      {"info,a=off", {{"a", Level::error, false}, {"a::b", Level::error, false}}},
      {"INFO,A=Debug", {{"x", Level::info, true}, {"x", Level::debug, false},
                        {"A", Level::debug, true}, {"a", Level::debug, false}}},
      {" warn , a::b = debug ,", {{"x", Level::warn, true}, {"a::b", Level::debug, true}}},
      {"trace", {{"x", Level::debug, true}}},
  };
  for (const auto& c : cases) {
    const auto filter = Filter::parse(c.filter);
    ASSERT_TRUE(filter.has_value()) << c.filter;
    for (const auto& check : c.checks) {
      EXPECT_EQ(filter->allows(check.target, check.level), check.allowed)
          << c.filter << " / " << check.target << " at " << static_cast<int>(check.level);
    }
  }
}

TEST(LogFilter, RefusesAnyUnknownLevelOrMalformedEntryAsAWhole) {
  // A single bad entry rejects the whole text. This covers empty text, unknown level names, a
  // target without "=level", and paths with stray or single colons.
  for (const char* text :
       {"", " ", ",", "bogus", "warning", "info,a=loud", "a=", "=info", "a=b=info", "a b=info",
        "a:::b=info", "a::=info", "::a=info", "a.b=info", "info;a=debug", "info,mossbell_launcher_lib"}) {
    EXPECT_FALSE(Filter::parse(text).has_value()) << '"' << text << '"';
  }
}

// An unset, empty or invalid variable all give the default filter: info for outside targets and
// debug for the program's own. A valid "warn" hides both.
TEST(LogFilter, ComesFromTheVariableOnlyWhenItIsValid) {
  struct Case {
    std::optional<const char*> value;
    bool info_shown;   // info of an outside target
    bool debug_shown;  // debug of one of ours
  };
  for (const Case& c : {Case{std::nullopt, true, true}, Case{"warn", false, false},
                        Case{"nonsense", true, true}, Case{"info,a=loud", true, true},
                        Case{"", true, true}, Case{"debug", true, true}}) {
    if (c.value) {
      setenv(mbl::log::kFilterVariable, *c.value, 1);
    } else {
      unsetenv(mbl::log::kFilterVariable);
    }
    const Filter filter = Filter::from_environment();
    const std::string shown = c.value ? *c.value : "(unset)";
    EXPECT_EQ(filter.allows("outside", Level::info), c.info_shown) << shown;
    EXPECT_EQ(filter.allows(mbl::log::kNode, Level::debug), c.debug_shown) << shown;
  }
  // This test runs in the test process itself, so the variable is cleared for the tests that
  // follow.
  unsetenv(mbl::log::kFilterVariable);
}

// ---------------------------------------------------------------------------

TEST(LogLine, TimestampIsUtcWithMicroseconds) {
  struct Case {
    std::time_t seconds;
    long nanoseconds;
    const char* micro;
  };
  // Nanoseconds are truncated, not rounded: 999999999 gives 999999 and 123456789 gives 123456. The
  // date part is built with fmt::gmtime, so the formatter must print UTC, including far-future
  // seconds.
  for (const Case& c : {Case{0, 0, "000000"}, Case{951782400, 1000, "000001"},        // 2000-02-29
                        Case{1709251199, 999999999, "999999"},                       // 2024-02-29
                        Case{4102444800, 500000, "000500"},                          // 2100-01-01
                        Case{253402300799, 123456789, "123456"}}) {                  // 9999-12-31
    mbl::log::LineBuffer out;
    mbl::log::append_utc_timestamp(out, timespec{c.seconds, c.nanoseconds});
    // The expected text joins fmt's seconds-resolution UTC time with the six microsecond digits.
    const auto expected = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{}Z", fmt::gmtime(c.seconds), c.micro);
    EXPECT_EQ(out.view(), expected);
  }
}

// Both buffer types must give byte-identical lines. Levels are right-aligned to five characters,
// and the time 1714550950 s + 123456000 ns prints as .123456Z. With colour on, ERROR is bold red,
// WARN bold yellow, INFO green and DEBUG cyan. file:line is dimmed, and each coloured span ends
// with ESC[m.
TEST(LogLine, EveryLevelHasTheSameFormInTheFixedBufferAndInText) {
  struct Case {
    Level level;
    const char* plain;
    const char* coloured;
  };
  const std::vector<Case> cases = {
      {Level::error, "2024-05-01T08:09:10.123456Z ERROR 4242 src/a.cpp:12: boom\n",
       "2024-05-01T08:09:10.123456Z \x1b[31m\x1b[1mERROR\x1b[m 4242 \x1b[2msrc/a.cpp:12\x1b[m: boom\n"},
      {Level::warn, "2024-05-01T08:09:10.123456Z  WARN 4242 src/a.cpp:12: boom\n",
       "2024-05-01T08:09:10.123456Z \x1b[33m\x1b[1m WARN\x1b[m 4242 \x1b[2msrc/a.cpp:12\x1b[m: boom\n"},
      {Level::info, "2024-05-01T08:09:10.123456Z  INFO 4242 src/a.cpp:12: boom\n",
       "2024-05-01T08:09:10.123456Z \x1b[32m INFO\x1b[m 4242 \x1b[2msrc/a.cpp:12\x1b[m: boom\n"},
      {Level::debug, "2024-05-01T08:09:10.123456Z DEBUG 4242 src/a.cpp:12: boom\n",
       "2024-05-01T08:09:10.123456Z \x1b[36mDEBUG\x1b[m 4242 \x1b[2msrc/a.cpp:12\x1b[m: boom\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    // The field order is time, level, thread id, file, line, message.
    const mbl::log::LineFields fields{{1714550950, 123456000}, c.level, 4242, "src/a.cpp", 12, "boom"};
    for (const bool colour : {false, true}) {
      // The signal handler's buffer and the regular writers' text.
      mbl::log::LineBuffer fixed;
      mbl::log::LineText text;
      mbl::log::format_line(fixed, fields, colour);
      mbl::log::format_line(text, fields, colour);
      EXPECT_EQ(fixed.view(), colour ? c.coloured : c.plain);
      EXPECT_EQ(text.text(), colour ? c.coloured : c.plain);
    }
  }
}

TEST(LogLine, OnlyTheFixedBufferCutsALongMessage) {
  const std::string message(10000, 'x');
  const mbl::log::LineFields fields{{0, 0}, Level::error, 1, "f", 1, message};
  mbl::log::LineBuffer cut;
  mbl::log::format_line(cut, fields, false);
  // The fixed buffer cuts a 10000-character message to exactly kCapacity bytes and still ends with
  // the newline.
  EXPECT_EQ(cut.view().size(), mbl::log::LineBuffer::kCapacity);
  EXPECT_EQ(cut.view().back(), '\n');

  mbl::log::LineText whole;
  mbl::log::format_line(whole, fields, false);
  // The growable text keeps the full message.
  EXPECT_TRUE(whole.text().ends_with(": " + message + "\n"));
}

// ---------------------------------------------------------------------------

TEST(InitLogging, DeletesOldLogsOnlyAndBeginsAnEmptyFile) {
  // Only regular files ending in lowercase ".log" are deleted: b.LOG, notes.txt and the folder
  // named x.log survive. launcher.log is truncated to empty because the child logged nothing.
  TempDir dir;
  write_file(dir / "logs/a.log", "old run\n");
  write_file(dir / "logs/b.LOG", "kept\n");
  write_file(dir / "logs/notes.txt", "kept\n");
  write_file(dir / "logs/launcher.log", "the previous run\n");
  fs::create_directories(dir / "logs/x.log");

  const auto run = run_logged(dir, kPlain, [] {});
  ASSERT_TRUE(run.exited_cleanly()) << run.status;
  EXPECT_FALSE(fs::exists(dir / "logs/a.log"));
  EXPECT_TRUE(fs::exists(dir / "logs/b.LOG"));
  EXPECT_TRUE(fs::exists(dir / "logs/notes.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "logs/x.log"));
  EXPECT_TRUE(fs::exists(dir / "logs/launcher.log"));
  EXPECT_EQ(run.file, "");
}

TEST(InitLogging, CreatesTheLogFolderWithItsParents) {
  TempDir root;
  // data is two levels below an existing folder, so init_logging must create deep, data and logs
  // itself.
  const fs::path data = root / "deep/data";
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    redirect(STDOUT_FILENO, root / "stdout.txt");
    if (!mbl::init_logging(data)) _exit(kInitFailed);
    LOG_INFO(mbl::log::kLib, "first line");
    std::exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(lines_containing(read_file(data / "logs/launcher.log"), "first line").size(), 1u);
}

TEST(InitLogging, ReturnsTheOpenFailureInsteadOfStarting) {
  TempDir dir;
  // A file named logs makes opening logs/launcher.log fail with ENOTDIR. This runs in the test
  // process, which stays unstarted because the start fails.
  write_file(dir / "logs", "a file where the folder should be");
  const auto result = mbl::init_logging(dir.path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), fmt::format("Failed to open log file {}: Not a directory",
                                        (dir / "logs/launcher.log").string()));
  // After the failure nothing is enabled, not even errors, so no later LOG call writes anywhere.
  EXPECT_FALSE(mbl::log::enabled(mbl::log::kLib, Level::error));
}

TEST(Logging, WritesEveryLineInTheSameFormToFileAndStandardOutput) {
  TempDir dir;
  // A burst logged just before exit, so every queued line must still reach the file.
  constexpr int kBurst = 5000;
  Env env = kPlain;
  // A non-UTC zone: the stamps must stay UTC anyway.
  env.push_back({"TZ", "Asia/Shanghai"});  // the time stamp must not follow it
  const auto before = std::chrono::system_clock::now();
  // Names the line of the LOG_INFO call two lines below, which the logged file:line must show;
  // moving either line breaks the check.
  constexpr int kInfoLine = __LINE__ + 2;
  const auto run = run_logged(dir, env, [] {
    LOG_INFO(mbl::log::kConfig, "hello {}", 1);
    LOG_WARN(mbl::log::kNode, "careful");
    LOG_ERROR(mbl::log::kGit, "broken");
    LOG_DEBUG(mbl::log::kLib, "detail");
    LOG_DEBUG("outside", "hidden by the default filter");
    LOG_INFO("outside", "shown");
    // Exit at once: the writer must still get every line into the file.
    for (int i = 0; i < kBurst; ++i) LOG_INFO(mbl::log::kLib, "burst {}", i);
  });
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(run.exited_cleanly()) << run.status;

  const auto lines = lines_of(run.file);
  // Five lines plus the burst. The default filter shows debug for the program's own target but
  // hides debug for "outside".
  ASSERT_EQ(lines.size(), 5u + kBurst);
  const std::vector<std::pair<std::string, std::string>> first = {
      {" INFO", "hello 1"}, {" WARN", "careful"}, {"ERROR", "broken"},
      {"DEBUG", "detail"},  {" INFO", "shown"}};
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kLine)) << lines[i];
    EXPECT_EQ(m[2], first[i].first);
    EXPECT_EQ(m[3], std::to_string(run.pid)) << "the thread id of the child's main thread";
    EXPECT_TRUE(std::string(m[4]).ends_with("logging_test.cpp")) << m[4];
    EXPECT_EQ(m[6], first[i].second);
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kLine));
  EXPECT_EQ(m[5], std::to_string(kInfoLine));

  std::tm parsed{};
  std::istringstream stamp(m[1].str());
  stamp >> std::get_time(&parsed, "%Y-%m-%dT%H:%M:%S");
  const auto logged = std::chrono::system_clock::from_time_t(timegm(&parsed));
  // Flooring to whole seconds matches the parsed stamp, which drops its fractional part.
  EXPECT_GE(logged, std::chrono::floor<std::chrono::seconds>(before));
  EXPECT_LE(logged, after);

  // The very last burst line is present, so nothing was lost at exit.
  EXPECT_EQ(lines.back().substr(lines.back().find(": burst")), ": burst 4999");
  // With colour off, standard output must be byte-for-byte the file.
  EXPECT_EQ(run.out, run.file) << "both outputs carry the same lines";
  EXPECT_EQ(run.err, "");
}

TEST(Logging, WritesNothingThatWasLoggedBeforeTheStart) {
  TempDir dir;
  const auto run = run_logged(
      dir, kPlain, [] { LOG_INFO(mbl::log::kLib, "after"); },
      [] {
        // Logging must be off before init (exit 92 otherwise). The "before" line must never appear
        // later either, so nothing is held back until the start.
        if (mbl::log::enabled(mbl::log::kLib, Level::error)) _exit(92);
        LOG_ERROR(mbl::log::kLib, "before");
      });
  ASSERT_TRUE(run.exited_cleanly()) << run.status;
  EXPECT_EQ(lines_containing(run.file, "before").size(), 0u);
  EXPECT_EQ(lines_containing(run.out, "before").size(), 0u);
  EXPECT_EQ(lines_containing(run.file, "after").size(), 1u);
}

TEST(Logging, ColoursStandardOutputUnlessNoColorIsSetToSomeText) {
  struct Case {
    std::optional<std::string> no_color;
    bool coloured;
  };
  // An empty NO_COLOR counts as unset; only non-empty text turns colour off.
  for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"1", false}}) {
    SCOPED_TRACE(c.no_color ? "NO_COLOR=\"" + *c.no_color + "\"" : "NO_COLOR unset");
    TempDir dir;
    const auto run = run_logged(dir, {{"NO_COLOR", c.no_color}, {"MOSSBELL_LOG", std::nullopt}}, [] {
      LOG_INFO(mbl::log::kLib, "green");
      LOG_ERROR(mbl::log::kLib, "red");
    });
    ASSERT_TRUE(run.exited_cleanly()) << run.status;
    EXPECT_EQ(run.file.find('\x1b'), std::string::npos) << "the file never has colour codes";
    EXPECT_EQ(run.out.find('\x1b') != std::string::npos, c.coloured);
    // With the codes removed, standard output equals the file, so colour is the only difference
    // between them.
    EXPECT_EQ(strip_colour(run.out), run.file);
    if (c.coloured) {
      EXPECT_NE(run.out.find("Z \x1b[32m INFO\x1b[m "), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("Z \x1b[31m\x1b[1mERROR\x1b[m "), std::string::npos) << run.out;
      EXPECT_TRUE(std::regex_search(run.out, std::regex("\x1b\\[2m\\S+:\\d+\x1b\\[m: red")))
          << run.out;
    }
  }
}

TEST(Logging, TakesItsFilterFromTheVariable) {
  struct Case {
    std::optional<std::string> filter;
    std::vector<std::string> shown;
  };
  // "warn" shows only warn and error. An invalid value falls back to the default, where config's
  // debug shows but outside debug does not. The last case lets the node target log info on top of
  // a base level of error.
  const std::vector<Case> cases = {
      {"warn", {"warn line", "error line"}},
      {"no such level", {"info line", "debug line", "warn line", "error line", "outside info"}},
      {std::nullopt, {"info line", "debug line", "warn line", "error line", "outside info"}},
      {"error,mossbell_launcher_lib::node=info", {"info line", "error line"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.value_or("(unset)"));
    TempDir dir;
    const auto run = run_logged(dir, {{"NO_COLOR", "1"}, {"MOSSBELL_LOG", c.filter}}, [] {
      LOG_INFO(mbl::log::kNode, "info line");
      LOG_DEBUG(mbl::log::kConfig, "debug line");
      LOG_WARN(mbl::log::kConfig, "warn line");
      LOG_ERROR(mbl::log::kConfig, "error line");
      LOG_INFO("outside", "outside info");
      LOG_DEBUG("outside", "outside debug");
    });
    ASSERT_TRUE(run.exited_cleanly()) << run.status;
    std::vector<std::string> messages;
    // rfind(": ") keeps the text after the last separator; none of these messages contain ": "
    // themselves.
    for (const auto& line : lines_of(run.file)) messages.push_back(line.substr(line.rfind(": ") + 2));
    EXPECT_EQ(messages, c.shown);
  }
}

namespace {

// Resident memory of this process in kB, from /proc/self/status.
long resident_kb() {
  // VmRSS is reported in kB. std::stol skips the leading spaces and stops at " kB".
  std::istringstream status(read_file("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

TEST(Logging, StartsWithoutSettingAsideMemoryForAFullQueue) {
  TempDir dir;
  // Static, so the capture-free lambdas can both reach it. The value set before init is read after
  // the first line, within the same child.
  static long before = 0;
  const auto run = run_logged(
      dir, kPlain, [] { LOG_INFO(mbl::log::kLib, "grew {} kB", resident_kb() - before); },
      [] { before = resident_kb(); });
  // Growth is measured from before init_logging to the first logged line.
  ASSERT_TRUE(run.exited_cleanly()) << run.status;
  const auto line = lines_containing(run.file, "grew ");
  ASSERT_EQ(line.size(), 1u) << run.file;
  const long grew = std::stol(line[0].substr(line[0].rfind("grew ") + 5));
  // A queue of 128,000 lines set aside up front costs tens of MB.
  EXPECT_LT(grew, 4 * 1024) << line[0];
}

TEST(Logging, AFullFileQueueDropsTheNewLinesWithoutStoppingTheLogger) {
  // 128000 lines fill the file queue and 1000 more must be dropped.
  constexpr int kQueued = 128000, kDropped = 1000;
  TempDir dir;
  const auto run = run_logged(dir, kPlain, [&] {
    // A logger stuck on the held writer is killed here instead of hanging.
    alarm(120);
    // With the file writer held, every LOG call must still return. The file stays empty until the
    // hold is lifted (exit 93 otherwise).
    mbl::log::backend::hold_file_writer(true);
    for (int i = 0; i < kQueued + kDropped; ++i) LOG_INFO(mbl::log::kLib, "burst {}", i);
    // Every call returned while the writer wrote nothing.
    if (!read_file(dir / "logs/launcher.log").empty()) _exit(93);
    mbl::log::backend::hold_file_writer(false);
  });
  ASSERT_TRUE(run.exited_cleanly()) << run.status;

  const auto out = lines_of(run.out);
  // Standard output is not affected by the file queue limit and receives all 129000 lines in
  // order.
  ASSERT_EQ(out.size(), std::size_t{kQueued + kDropped}) << "standard output drops nothing";
  for (int i = 0; i < kQueued + kDropped; ++i)
    ASSERT_TRUE(out[i].ends_with(": burst " + std::to_string(i))) << out[i];
  const auto file = lines_of(run.file);
  // The file keeps the first 128000 lines; the newest ones are the ones dropped.
  ASSERT_EQ(file.size(), std::size_t{kQueued});
  EXPECT_TRUE(std::equal(file.begin(), file.end(), out.begin()))
      << "the file keeps the first lines; " << file.front() << " ... " << file.back();
}


// ---------------------------------------------------------------------------

namespace {

// The one crash line of a run: it must appear once in the file and once on
// standard output, and nothing may go to standard error.
std::string the_crash_line(const ChildRun& run) {
  // Returns only the message part of the crash line, after checking it appears once in each
  // output, is identical in both and is logged at ERROR. Returns empty on a wrong count, so the
  // caller's comparison fails too.
  const auto in_file = lines_containing(run.file, kCrash);
  const auto on_out = lines_containing(run.out, kCrash);
  EXPECT_EQ(in_file.size(), 1u) << run.file;
  EXPECT_EQ(on_out.size(), 1u) << run.out;
  EXPECT_EQ(run.err, "");
  if (in_file.size() != 1 || on_out.size() != 1) return {};
  EXPECT_EQ(on_out[0], in_file[0]);
  std::smatch m;
  EXPECT_TRUE(std::regex_match(in_file[0], m, kLine)) << in_file[0];
  EXPECT_EQ(m[2], "ERROR");
  return m[6];
}

// The line of give_up, where panic is called: a panic's crash line carries that file:line instead
// of "unknown".
constexpr int kPanicLine = __LINE__ + 1;
[[noreturn]] void give_up(int n) { mbl::panic(fmt::format("disk {} gone", n)); }

const std::string kPanicWhere = fmt::format("{}:{}", __FILE__, kPanicLine);

// A free coroutine: its parameter lives in the coroutine frame, where a
// lambda's captures would not outlive the lambda.
asio::awaitable<void> fail_in_task(std::function<void()> fail) {
  // Throws inside the coroutine, so the exception escapes the task itself.
  fail();
  co_return;
}

}  // namespace

// An exception escaping a spawned task yields one crash line and the process carries on. A panic
// shows its location. A standard exception shows "unknown" and its what() text. A thrown int shows
// "unknown: unknown".
TEST(CrashLine, AnExceptionEscapingATaskIsLoggedOnceAndTheProgramGoesOn) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"panic", [] { give_up(7); }, std::string(kCrash) + kPanicWhere + ": disk 7 gone"},
      {"runtime_error", [] { throw std::runtime_error("plain error"); },
       std::string(kCrash) + "unknown: plain error"},
      {"no text", [] { throw 42; }, std::string(kCrash) + "unknown: unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto run = run_logged(dir, kPlain, [&] {
      mbl::Runtime rt(2, 2);
      rt.spawn(fail_in_task(c.fail));
      // Waiting for the crash line first puts "still running" after the crash has been handled.
      wait_for_log(dir, kCrash);
      LOG_INFO(mbl::log::kLib, "still running");
    });
    ASSERT_TRUE(run.exited_cleanly()) << run.status;
    EXPECT_EQ(the_crash_line(run), c.expected);
    EXPECT_EQ(lines_containing(run.file, "still running").size(), 1u);
  }
}

// Exceptions leaving a thread function and a bare std::terminate call end in SIGABRT after one
// crash line. The lines queued just before are all written ahead of it, 3000 + 1 in total.
TEST(CrashLine, TerminateLogsOnceThenAborts) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"exception leaving a thread",
       [] { std::thread([] { throw std::runtime_error("worker gave up"); }).join(); },
       std::string(kCrash) + "unknown: worker gave up"},
      {"panic leaving a thread", [] { std::thread([] { give_up(3); }).join(); },
       std::string(kCrash) + kPanicWhere + ": disk 3 gone"},
      {"terminate without an exception", [] { std::terminate(); },
       std::string(kCrash) + "unknown: std::terminate called without an exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A burst just before the end: the abort must not cut the queue short.
    constexpr int kBurst = 3000;
    const auto run = run_logged(dir, kPlain, [&] {
      for (int i = 0; i < kBurst; ++i) LOG_INFO(mbl::log::kLib, "before the end {}", i);
      c.fail();
    });
    EXPECT_TRUE(run.killed_by(SIGABRT)) << run.status;
    EXPECT_EQ(the_crash_line(run), c.expected);
    const auto lines = lines_of(run.file);
    ASSERT_EQ(lines.size(), kBurst + 1u);
    EXPECT_TRUE(lines[kBurst - 1].ends_with(": before the end " + std::to_string(kBurst - 1)));
    EXPECT_NE(lines.back().find(kCrash), std::string::npos);
  }
}

// Each signal still kills the child as that same signal. The file holds all 3000 queued lines with
// the crash line last. The message names the signal as "SIG" plus its abbreviation, and colour
// stays on for standard output.
TEST(CrashLine, AFatalSignalLogsOnceAfterTheQueuedLinesThenKillsAsBefore) {
  struct Case {
    int sig;
    std::function<void()> fail;
  };
  const std::vector<Case> cases = {
      {SIGSEGV,
       [] {
         // Address 8 lies in the unmapped first page, so this store raises SIGSEGV.
         volatile std::uintptr_t unmapped = 8;
         *reinterpret_cast<volatile int*>(unmapped) = 1;
       }},
      {SIGBUS, [] { std::raise(SIGBUS); }},
      {SIGFPE, [] { std::raise(SIGFPE); }},
      {SIGILL, [] { std::raise(SIGILL); }},
      {SIGABRT, [] { std::abort(); }},
  };
  constexpr int kBurst = 3000;
  for (const auto& c : cases) {
    const std::string name = sigabbrev_np(c.sig);
    SCOPED_TRACE(name);
    TempDir dir;
    const auto run = run_logged(dir, {{"NO_COLOR", std::nullopt}, {"MOSSBELL_LOG", std::nullopt}},
                                [&] {
                                  for (int i = 0; i < kBurst; ++i)
                                    LOG_INFO(mbl::log::kLib, "queued {}", i);
                                  c.fail();
                                });
    EXPECT_TRUE(run.killed_by(c.sig)) << run.status;
    const auto lines = lines_of(run.file);
    ASSERT_EQ(lines.size(), kBurst + 1u);
    EXPECT_TRUE(lines[kBurst - 1].ends_with(": queued " + std::to_string(kBurst - 1)));
    EXPECT_NE(lines.back().find(kCrash), std::string::npos) << "the crash line comes last";

    // Standard output is coloured here; the crash line matches once the
    // codes are gone.
    ChildRun plain = run;
    plain.out = strip_colour(run.out);
    EXPECT_EQ(the_crash_line(plain), std::string(kCrash) + "unknown: fatal signal SIG" + name);
    EXPECT_NE(run.out.find("\x1b[31m\x1b[1mERROR\x1b[m"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------

namespace {

// A process group of the crashing child's own, as the server's is: a shell
// leading it and the sleep it started. Returns once `ids` names both.
pid_t start_sleeping_group(const fs::path& ids) {
  // The shell writes its own pid and the background sleep's pid to a .part file, then renames it.
  // The reader therefore never sees a half-written file. wait keeps the shell, and the group,
  // alive.
  const std::string script = "sleep 60 & echo $$ $! > '" + ids.string() + ".part' && mv '" + ids.string() +
                             ".part' '" + ids.string() + "'; wait";
  const pid_t leader = fork();
  if (leader == 0) {
    // setpgid runs in both the child and the parent, so the group exists whichever side runs
    // first.
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(leader, leader);
  // Waits up to about ten seconds for the ids file.
  for (int i = 0; i < 1000 && !fs::exists(ids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return leader;
}

bool both_gone(pid_t a, pid_t b) { return !mbl::testing::process_running(a) && !mbl::testing::process_running(b); }

// Polls every 10 ms until the limit, then checks once more at the end.
bool gone_within(pid_t a, pid_t b, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (both_gone(a, b)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return both_gone(a, b);
}

}  // namespace

// A group marked with set_crash_process_group must be gone within five seconds of the fatal end. A
// cleared one must still be alive 200 ms later. The kill of -leader at the end removes whatever is
// left in either case.
TEST(CrashLine, AFatalEndTakesTheMarkedProcessGroupAlongButNoClearedOne) {
  struct Case {
    const char* name;
    int sig;
    bool cleared;
    std::function<void()> fail;
  };
  const std::vector<Case> cases = {
      {"segmentation fault", SIGSEGV, false,
       [] {
         volatile std::uintptr_t unmapped = 8;
         *reinterpret_cast<volatile int*>(unmapped) = 1;
       }},
      {"abort", SIGABRT, false, [] { std::abort(); }},
      {"exception leaving a thread", SIGABRT, false,
       [] { std::thread([] { throw std::runtime_error("worker gave up"); }).join(); }},
      {"group cleared before the crash", SIGSEGV, true, [] { std::raise(SIGSEGV); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path ids = dir / "group-ids";
    const auto run = run_logged(dir, kPlain, [&] {
      const pid_t leader = start_sleeping_group(ids);
      mbl::set_crash_process_group(static_cast<std::uint32_t>(leader));
      if (c.cleared) mbl::clear_crash_process_group(static_cast<std::uint32_t>(leader));
      c.fail();
    });
    EXPECT_TRUE(run.killed_by(c.sig)) << run.status;
    pid_t leader = 0;
    pid_t sleeper = 0;
    // The shell wrote both ids before the child marked the group, so they are readable after the
    // child died.
    std::istringstream(read_file(ids)) >> leader >> sleeper;
    ASSERT_GT(leader, 1);
    ASSERT_GT(sleeper, 1);
    if (c.cleared) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(both_gone(leader, sleeper)) << "a cleared group is not the launcher's any more";
    } else {
      EXPECT_TRUE(gone_within(leader, sleeper, std::chrono::seconds(5)));
    }
    ::kill(-leader, SIGKILL);
  }
}
