// One launcher per user: the lock, the hand-over and the folder checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "shell/single_instance.h"
#include "support/temp_dir.h"

namespace mbl::shell {
namespace {

// Gathers handovers delivered on the serving side; the mutex guards `all`, and every add wakes any
// waiter.
struct Received {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Handover> all;

  void add(Handover h) {
    std::lock_guard hold(mu);
    all.push_back(std::move(h));
    cv.notify_all();
  }
};

// The first claim serves; the second finds it, sends its arguments and folder across and returns
// no server, and the first's callback must receive them unchanged within five seconds.
TEST(ShellSingleInstance, SecondStartHandsOverItsArgumentsAndFolder) {
  testing::TempDir dir;
  Received got;
  auto first = claim_instance(dir.path(), {}, [&](Handover h) { got.add(std::move(h)); });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->server);

  Handover mine{{"--x", "铃 苑"}, "/some/where"};
  auto second = claim_instance(dir.path(), mine, {});
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->server);  // it handed over instead of starting

  // Waiting with a predicate under the lock still works when the handover arrived before the wait
  // began.
  std::unique_lock hold(got.mu);
  ASSERT_TRUE(got.cv.wait_for(hold, std::chrono::seconds(5), [&] { return !got.all.empty(); }));
  EXPECT_EQ(got.all[0].args, mine.args);
  EXPECT_EQ(got.all[0].cwd, mine.cwd);
}

// Leaving the block destroys the first claim and frees the lock, so the next claim serves.
TEST(ShellSingleInstance, TheLockPassesOnWhenTheFirstEnds) {
  testing::TempDir dir;
  {
    auto first = claim_instance(dir.path(), {}, {});
    ASSERT_TRUE(first && first->server);
  }
  auto next = claim_instance(dir.path(), {}, {});
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->server);
}

// A regular file at the socket path is replaced, after which a second claim hands over instead of
// serving.
TEST(ShellSingleInstance, StaleSocketOfADeadInstanceIsReplaced) {
  testing::TempDir dir;
  testing::write_file(dir / "instance.sock", "left over");
  auto first = claim_instance(dir.path(), {}, {});
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->server);
  EXPECT_TRUE(claim_instance(dir.path(), {}, {}).value().server == nullptr);
}

// With the lock still held but the socket removed, a second claim can neither hand over nor serve,
// so it fails.
TEST(ShellSingleInstance, LockHeldButNobodyListeningIsAnError) {
  testing::TempDir dir;
  auto first = claim_instance(dir.path(), {}, {});
  ASSERT_TRUE(first && first->server);
  ASSERT_EQ(unlink((dir / "instance.sock").c_str()), 0);
  auto second = claim_instance(dir.path(), {}, {});
  EXPECT_FALSE(second);
}

// A new folder is made with mode 0700; a folder open to others, a symlink even to a private
// folder, and a regular file are refused.
TEST(ShellSingleInstance, PrivateFolderChecks) {
  testing::TempDir dir;
  auto fresh = dir / "fresh";
  ASSERT_TRUE(ensure_private_dir(fresh)) << "creates the folder";
  struct stat st{};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto open_dir = dir / "open";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0755), 0);
  // `mkdir` applies the umask, so the mode is set again to be sure it is 0755.
  ASSERT_EQ(chmod(open_dir.c_str(), 0755), 0);
  EXPECT_FALSE(ensure_private_dir(open_dir));

  auto link = dir / "link";
  ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
  EXPECT_FALSE(ensure_private_dir(link));

  auto file = dir / "file";
  testing::write_file(file, "");
  EXPECT_FALSE(ensure_private_dir(file));
}

TEST(ShellSingleInstance, FolderFollowsTheRuntimeDirectory) {
  testing::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  auto found = instance_dir();
  // The variable is restored before any assertion, since a failing ASSERT returns at once.
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, dir.path() / "mossbell-launcher");
}

}  // namespace
}  // namespace mbl::shell
