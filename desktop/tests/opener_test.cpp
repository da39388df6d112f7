/*
 * Tests open_with_system against a fake xdg-open script placed first on PATH, which records how
 * many arguments it got and then each argument. Targets holding blanks, quotes, shell syntax and
 * non-ASCII text must each arrive as exactly one argument, and a missing handler must come back as
 * the system's error text.
 */
#include "platform/opener.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_program.h"
#include "support/temp_dir.h"

namespace mbl::platform {
namespace {

using mbl::testing::read_file;
using mbl::testing::ScopedEnv;
using mbl::testing::TempDir;
using mbl::testing::write_script;

// A fake desktop handler that writes its argument count and arguments,
// one per line, into `record` (renamed into place when complete).
void install_fake_opener(const TempDir& dir, const std::filesystem::path& record) {
  // The record goes to a .tmp name first and is then renamed, so a poller never reads a
  // half-written file.
  write_script(dir / "bin" / "xdg-open",
               "printf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".tmp'\n"
               "mv '" + record.string() + ".tmp' '" + record.string() + "'\n");
}

std::string wait_for(const std::filesystem::path& file) {
  // Polls every 10 ms for up to 20 s, then reads the file whether or not it has appeared.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return read_file(file);
}

TEST(OpenWithSystem, HandsTheTargetOverAsOneArgument) {
  TempDir dir;
  ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  const std::vector<std::string> targets = {
      (dir / "a folder with blanks").string(),
      "/data/config.yaml",
      "https://example.invalid/page?a=1&b=$(touch x);c#frag",
      "铃苑 'quoted' \"twice\"",
  };
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Each target gets its own record file, and the script is rewritten to point at it, so a late
    // write from an earlier open cannot satisfy a later check.
    const auto record = dir / ("opened-" + std::to_string(i));
    install_fake_opener(dir, record);
    ASSERT_TRUE(open_with_system(targets[i])) << targets[i];
    EXPECT_EQ(wait_for(record), "1\n" + targets[i] + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x")) << "nothing went through a shell";
}

TEST(OpenWithSystem, MissingHandlerGivesTheSystemText) {
  TempDir dir;
  // PATH holds only the empty temp folder, so no xdg-open can be found.
  ScopedEnv path("PATH", dir.path().string());
  const auto result = open_with_system("/tmp");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory");
}

}  // namespace
}  // namespace mbl::platform
