// A launcher killed with SIGKILL in the middle of saving the options never
// leaves a cut or empty config.yaml: every save replaces the file through a
// temporary file. A child process runs 200 saves, each with the next port,
// and is killed at a random moment of the run (after a random number of
// saves, then a random part of the next one); the file must then hold a
// whole save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>

#include "mossbell/bellconfig/config_options.h"
#include "mossbell/bellconfig/options_commands.h"
#include "support/fake_app.h"
#include "support/temp_launcher.h"

namespace mbl {
namespace {
using testing::read_file;

constexpr int kSaves = 200;
constexpr std::int64_t kFirstPort = 20000;

// Saves 200 times, telling the parent of each finished save with one byte.
[[noreturn]] void save_repeatedly(int done_fd) {
  testing::FakeApp app;
  for (int i = 0; i < kSaves; ++i) {
    BellConfigPayload config = default_config_payload();
    config.port = kFirstPort + i + 1;
    auto saved = testing::run_task(app.runtime(),
                                   update_mossbell_global_config_options(app, std::move(config)));
    if (!saved) _exit(2);
    if (write(done_fd, "s", 1) != 1) _exit(3);
  }
  _exit(0);
}

// Waits until the child has reported `count` saves.
bool await_saves(int fd, int count) {
  char bytes[kSaves];
  for (int seen = 0; seen < count;) {
    const auto got = read(fd, bytes, count - seen);
    if (got <= 0) return false;
    seen += static_cast<int>(got);
  }
  return true;
}

TEST(ConfigCrash, AKilledSaveLeavesAWholeFile) {
  testing::TempLauncher launcher;
  const auto yaml = launcher.data() / "qv_data" / "config.yaml";
  std::mt19937 random(std::random_device{}());
  int killed_midway = 0;
  for (int round = 0; round < 20; ++round) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(done[0]);
      save_repeatedly(done[1]);
    }
    close(done[1]);
    const int before_kill = std::uniform_int_distribution<int>(1, kSaves - 1)(random);
    ASSERT_TRUE(await_saves(done[0], before_kill)) << "the child saved " << before_kill << " times";
    close(done[0]);
    usleep(std::uniform_int_distribution<int>(0, 3000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    const std::string text = read_file(yaml);
    ASSERT_FALSE(text.empty()) << "round " << round;
    auto options = read_config_options(text);
    ASSERT_TRUE(options) << options.error() << "\n" << text;
    const std::int64_t saves = options->port - kFirstPort;
    EXPECT_GE(saves, 1);
    EXPECT_LE(saves, kSaves);
    if (WIFSIGNALED(status) && saves < kSaves) ++killed_midway;
    std::cout << "round " << round << ": killed after " << saves << " of " << kSaves
              << " saves\n";
  }
  EXPECT_GT(killed_midway, 0) << "no kill landed during the saves";
}

}  // namespace
}  // namespace mbl
