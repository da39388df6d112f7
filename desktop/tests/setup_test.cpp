/*
 * Tests how the launcher picks its application folder and how setup_app prepares that folder. The
 * DataLayout test calls application_folder directly with an explicit executable path and working
 * folder. SetupTest runs setup_app inside a TempLauncher folder with a FakeApp, then puts the
 * process working folder back because setup changes it. The test that starts the process-wide log
 * is kept last.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "utils/file_write.h"
#include "config/settings_store.h"
#include "utils/data_layout.h"
#include "lib/lifecycle.h"
#include "platform/current_exe.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "support/temp_launcher.h"
#include "utils/logging.h"

using namespace mbl;
namespace fs = std::filesystem;

TEST(DataLayout, OneApplicationFolderFromTheExecutableOrTheBuildTree) {
  struct Case {
    std::optional<fs::path> exe;
    std::optional<fs::path> cwd;
    fs::path expected;
  };
  // An executable under target/release, target/debug or target/debug/deps takes the working
  // folder, one level up when it is named desktop: /src/launcher/desktop gives /src/launcher,
  // while /w/desktop/x stays. With no working folder the answer is ".". Matching is exact and
  // case-sensitive, so Target/Debug or mytarget/release give the executable's folder, and an
  // executable in a desktop folder gives its parent.
  const Case cases[] = {
      {fs::path("/opt/mossbell/launcher"), fs::path("/home/u"), "/opt/mossbell"},
      // A launcher built inside a checkout keeps one data folder beside the
      // source folder, whichever way it was started.
      {fs::path("/w/build/desktop/launcher"), fs::path("/home/u"), "/w/build"},
      {fs::path("/src/launcher/target/release/l"), fs::path("/src/launcher/desktop"), "/src/launcher"},
      {fs::path("/src/launcher/target/debug/l"), fs::path("/src/launcher"), "/src/launcher"},
      {fs::path("/src/launcher/target/debug/deps/l"), fs::path("/w/desktop/x"), "/w/desktop/x"},
      {fs::path("/src/launcher/target/release/l"), std::nullopt, "."},
      {fs::path("/x/Target/Debug/l"), fs::path("/w"), "/x/Target/Debug"},
      {fs::path("/x/target/Release/l"), fs::path("/w"), "/x/target/Release"},
      {fs::path("/x/debug/target/l"), fs::path("/w"), "/x/debug/target"},
      {fs::path("/x/mytarget/release/l"), fs::path("/w"), "/x/mytarget/release"},
      {fs::path("/x/target/l"), fs::path("/w"), "/x/target"},
      {fs::path("target/release/l"), fs::path("/w/desktop"), "/w"},
      {fs::path("/x/Desktop/l"), fs::path("/w"), "/x/Desktop"},
      {std::nullopt, fs::path("/w"), "/w"},
      {std::nullopt, std::nullopt, "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(application_folder(c.exe, c.cwd), c.expected) << c.exe.value_or("(none)");
  }
}

namespace {

// Runs the setup step from a launcher folder and puts the working folder back.
class SetupTest : public ::testing::Test {
 protected:
  // The working folder is saved here and restored in the destructor, because setup_app moves it to
  // the launcher folder.
  SetupTest() : cwd_(fs::current_path()) {}
  ~SetupTest() override { fs::current_path(cwd_); }

  mbl::testing::TempLauncher launcher;
  mbl::testing::FakeApp app;

 private:
  fs::path cwd_;
};

}  // namespace

// Setup stops at the data folder, so the logs folder is never created.
TEST_F(SetupTest, AFolderInTheWayFailsBeforeTheLogExists) {
  mbl::testing::write_file(launcher.data(), "not a folder");
  auto setup = setup_app(app);
  ASSERT_FALSE(setup.has_value());
  EXPECT_FALSE(setup.error().empty());
  EXPECT_FALSE(fs::exists(launcher.folder() / "data/logs"));
}

// Runs only as root; a refused config.json write must come back as the plain permission-denied
// text.
TEST_F(SetupTest, PermissionErrorOfAnElevatedLauncherIsTheSetupError) {
  if (::geteuid() != 0) GTEST_SKIP() << "would start the real elevation prompt";
  ScopedWriteRefusal refuse([](const fs::path& target) -> std::optional<std::error_code> {
    if (target.filename() == "config.json")
      return std::make_error_code(std::errc::permission_denied);
    return std::nullopt;
  });
  auto setup = setup_app(app);
  ASSERT_FALSE(setup.has_value());
  EXPECT_EQ(setup.error(), std::make_error_code(std::errc::permission_denied).message());
}

// A launcher built in a checkout lies in a folder named "desktop"; the
// settings, the log and the first-run files must all land in one data
// folder beside it.
TEST_F(SetupTest, AnExecutableInADesktopFolderKeepsOneDataFolder) {
  // The executable override points into build/desktop, so every file should land in build/data,
  // and a write after setup must reach that same file.
  const fs::path checkout = launcher.scratch("checkout");
  mbl::testing::write_file(checkout / "build/desktop/mossbell-launcher", "");
  platform::ScopedExePathOverride exe(checkout / "build/desktop/mossbell-launcher");
  ASSERT_TRUE(setup_app(app).has_value());
  const fs::path data = checkout / "build/data";
  EXPECT_EQ(current_data_layout().data(), data);
  for (const char* entry : {"config.json", "logs/launcher.log", "qv_data/config.yaml", "mossbell"})
    EXPECT_TRUE(fs::exists(data / entry)) << entry;
  EXPECT_FALSE(fs::exists(checkout / "build/desktop/data")) << "nothing beside the executable";
  AppConfig saved = load_app_config(app);
  saved.theme = "dark";
  ASSERT_TRUE(write_app_config(app, saved).has_value());
  EXPECT_NE(mbl::testing::read_file(data / "config.json").find("\"dark\""), std::string::npos);
}

// Last: it starts the process-wide log.
TEST_F(SetupTest, PreparesTheFolderTheLogAndTheMainWindow) {
  // Both windows are registered before setup so it can find them; on a first start the main window
  // is only centered.
  auto main = app.add_window("main");
  auto desktop = app.add_window("mossbell-desktop");
  ASSERT_TRUE(setup_app(app).has_value());

  EXPECT_EQ(fs::current_path(), launcher.folder());
  for (const char* entry : {"data/mossbell", "data/logs", "data/qv_data", "data/config.json",
                            "data/qv_data/config.yaml", "data/logs/launcher.log"}) {
    EXPECT_TRUE(fs::exists(launcher.folder() / entry)) << entry;
  }
  EXPECT_EQ(main->calls, std::vector<std::string>{"center"}) << "first start";

  // Closing after a move stores the new position together with a 1200 by 800 size.
  main->position = Point{40, 30};
  main->close();
  EXPECT_EQ(load_app_config(app).window_position, (WindowPosition{40, 30, 1200, 800}));
  // Destroying the main window must close the mossbell-desktop window as well.
  main->fire(WindowEvent::destroyed);
  EXPECT_EQ(desktop->calls, std::vector<std::string>{"close"});

  // The log is flushed so its lines are on disk before the file is read for the startup and
  // forced-close messages.
  flush_log();
  const std::string log = mbl::testing::read_file(launcher.data() / "logs/launcher.log");
  EXPECT_NE(log.find("应用启动"), std::string::npos) << log;
  EXPECT_NE(log.find("主窗口已销毁，强制关闭 mossbell-desktop 子窗口"), std::string::npos) << log;
}
