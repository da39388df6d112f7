#include <gtest/gtest.h>
#include <unistd.h>

#include "utils/file_write.h"
#include "config/settings_store.h"
#include "lib/app_folder.h"
#include "lib/lifecycle.h"
#include "platform/current_exe.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "support/temp_launcher.h"
#include "utils/logging.h"

using namespace mbl;
namespace fs = std::filesystem;

TEST(ApplicationFolder, BuildTreeWorksInTheStartingFolder) {
  struct Case {
    const char* exe_folder;
    std::optional<fs::path> cwd;
    fs::path expected;
  };
  const Case cases[] = {
      {"/opt/mossbell", fs::path("/home/u"), "/opt/mossbell"},
      {"/src/launcher/target/release", fs::path("/src/launcher/desktop"), "/src/launcher"},
      {"/src/launcher/target/debug", fs::path("/src/launcher"), "/src/launcher"},
      {"/src/launcher/target/debug/deps", fs::path("/w/desktop/x"), "/w/desktop/x"},
      {"/src/launcher/target/release", std::nullopt, "."},
      {"/x/Target/Debug", fs::path("/w"), "/x/Target/Debug"},
      {"/x/target/Release", fs::path("/w"), "/x/target/Release"},
      {"/x/debug/target", fs::path("/w"), "/x/debug/target"},
      {"/x/mytarget/release", fs::path("/w"), "/x/mytarget/release"},
      {"/x/target", fs::path("/w"), "/x/target"},
      {"target/release", fs::path("/w/desktop"), "/w"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(application_folder(c.exe_folder, c.cwd), c.expected) << c.exe_folder;
  }
}

TEST(ApplicationFolder, AsksForTheExecutableAndTheWorkingFolder) {
  mbl::testing::TempDir dir;
  {
    platform::ScopedExePathOverride exe(dir / "app/mossbell-launcher");
    EXPECT_EQ(current_application_folder(), dir / "app");
  }
  {
    platform::ScopedExePathOverride exe(dir / "checkout/target/release/mossbell-launcher");
    EXPECT_EQ(current_application_folder(), fs::current_path());
  }
}

namespace {

// Runs the setup step from a launcher folder and puts the working folder back.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() : cwd_(fs::current_path()) {}
  ~SetupTest() override { fs::current_path(cwd_); }

  mbl::testing::TempLauncher launcher;
  mbl::testing::FakeApp app;

 private:
  fs::path cwd_;
};

}  // namespace

TEST_F(SetupTest, AFolderInTheWayFailsBeforeTheLogExists) {
  mbl::testing::write_file(launcher.data(), "not a folder");
  auto setup = setup_app(app);
  ASSERT_FALSE(setup.has_value());
  EXPECT_FALSE(setup.error().empty());
  EXPECT_FALSE(fs::exists(launcher.folder() / "data/logs"));
}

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

// Last: it starts the process-wide log.
TEST_F(SetupTest, PreparesTheFolderTheLogAndTheMainWindow) {
  auto main = app.add_window("main");
  auto desktop = app.add_window("mossbell-desktop");
  ASSERT_TRUE(setup_app(app).has_value());

  EXPECT_EQ(fs::current_path(), launcher.folder());
  for (const char* entry : {"data/mossbell", "data/logs", "data/qv_data", "data/config.json",
                            "data/qv_data/config.yaml", "data/logs/launcher.log"}) {
    EXPECT_TRUE(fs::exists(launcher.folder() / entry)) << entry;
  }
  EXPECT_EQ(main->calls, std::vector<std::string>{"center"}) << "first start";

  main->position = Point{40, 30};
  main->close();
  EXPECT_EQ(load_app_config(app).window_position, (WindowPosition{40, 30, 1200, 800}));
  main->fire(WindowEvent::destroyed);
  EXPECT_EQ(desktop->calls, std::vector<std::string>{"close"});

  flush_log();
  const std::string log = mbl::testing::read_file(launcher.data() / "logs/launcher.log");
  EXPECT_NE(log.find("应用启动"), std::string::npos) << log;
  EXPECT_NE(log.find("主窗口已销毁，强制关闭 mossbell-desktop 子窗口"), std::string::npos) << log;
}
