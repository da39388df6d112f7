#include "lib/app_folder.h"
#include "platform/current_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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
