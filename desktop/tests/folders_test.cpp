/*
 * Covers first-run setup and the data root. ensure_first_run_files creates the data subfolders
 * mossbell, logs and qv_data in that order, then writes config.json and qv_data/config.yaml only
 * where each is missing. It returns an error code on failure. ScopedWriteRefusal hooks each write
 * with its target path, either to inject an error or to act just before the write. data_root_dir
 * reads the saved settings and picks the qv_data folder unless the local mode names an
 * installation.
 */
#include "config/data_root.h"

#include <gtest/gtest.h>

#include "utils/file_write.h"
#include "config/settings_store.h"
#include "mossbell/bellconfig/default_config.h"
#include "platform/current_exe.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The tests expect the data folder at dir_/data. Members are built in declaration order: dir_,
// then the exe override pointing into it, then the fake app.
class Folders : public ::testing::Test {
 protected:
  // exe_ uses dir_ in its initializer; this works because dir_ is declared, and so constructed,
  // before exe_.
  Folders() : exe_(make_exe(dir_)) {}

  // Creates an empty file for the executable-path override to point at.
  static fs::path make_exe(const TempDir& dir) {
    write_file(dir / "mossbell-launcher", "");
    return dir / "mossbell-launcher";
  }

  fs::path data() const { return dir_ / "data"; }

  TempDir dir_;
  platform::ScopedExePathOverride exe_;
  testing::FakeApp app_;
};

TEST_F(Folders, FreshFolderGetsTheLayoutAndBothDefaultFiles) {
  ASSERT_TRUE(ensure_first_run_files(dir_.path()));
  for (const char* name : {"mossbell", "logs", "qv_data"})
    EXPECT_TRUE(fs::is_directory(data() / name)) << name;
  EXPECT_EQ(read_file(data() / "config.json"), write_app_config_pretty(default_app_config()));
  EXPECT_EQ(read_file(data() / "qv_data" / "config.yaml"), kDefaultConfigYaml);
  // Pins the embedded template's size, so any edit to the default template shows up here.
  EXPECT_EQ(kDefaultConfigYaml.size(), 2659u);
}

TEST_F(Folders, ExistingFilesAreLeftAlone) {
  write_file(data() / "config.json", R"({"lang":"en"})");
  write_file(data() / "qv_data" / "config.yaml", "port: 1\n");
  // Two runs over existing files must leave both untouched.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ensure_first_run_files(dir_.path()));
  EXPECT_EQ(read_file(data() / "config.json"), R"({"lang":"en"})");
  EXPECT_EQ(read_file(data() / "qv_data" / "config.yaml"), "port: 1\n");

  // Removing only the template shows each default file is restored on its own.
  fs::remove(data() / "qv_data" / "config.yaml");
  ASSERT_TRUE(ensure_first_run_files(dir_.path()));
  EXPECT_EQ(read_file(data() / "config.json"), R"({"lang":"en"})");
  EXPECT_EQ(read_file(data() / "qv_data" / "config.yaml"), kDefaultConfigYaml);
}

TEST_F(Folders, TemplateWrittenMeanwhileIsKept) {
  // Another writer creates the file after the look for it, just before the
  // default lands: the write hook sees the target at that moment.
  const fs::path yaml = data() / "qv_data" / "config.yaml";
  // The hook creates the template after the existence check, just before the default is written.
  // Returning nullopt lets the write proceed, yet the other writer's content must remain.
  ScopedWriteRefusal race([&](const fs::path& p) -> std::optional<std::error_code> {
    if (p == yaml && !fs::exists(yaml)) write_file(yaml, "port: 7\n");
    return std::nullopt;
  });
  ASSERT_TRUE(ensure_first_run_files(dir_.path()));
  EXPECT_EQ(read_file(yaml), "port: 7\n");
}

TEST_F(Folders, UnwritableTemplateIsNoFailure) {
  // Failing only writes into qv_data leaves the call successful: the template is optional, while
  // config.json is still written.
  ScopedWriteRefusal read_only_qv_data([&](const fs::path& p) -> std::optional<std::error_code> {
    if (p.parent_path() == data() / "qv_data")
      return std::make_error_code(std::errc::permission_denied);
    return std::nullopt;
  });
  ASSERT_TRUE(ensure_first_run_files(dir_.path()));
  EXPECT_FALSE(fs::exists(data() / "qv_data" / "config.yaml"));
  EXPECT_TRUE(fs::exists(data() / "config.json"));
}

TEST_F(Folders, SettingsFileErrorComesBackUnchanged) {
  // Every write is refused, and the first error, from the settings file, comes back unchanged.
  ScopedWriteRefusal read_only_data(
      [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); });
  auto result = ensure_first_run_files(dir_.path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::errc::permission_denied);
  EXPECT_FALSE(fs::exists(data() / "config.json"));
}

TEST_F(Folders, FileInPlaceOfAFolderStopsTheRest) {
  // A file named logs stops setup at that folder: mossbell was already created before it, while
  // qv_data and the settings file are never reached.
  write_file(data() / "logs", "not a folder");
  auto result = ensure_first_run_files(dir_.path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::errc::not_a_directory) << result.error().message();
  EXPECT_TRUE(fs::is_directory(data() / "mossbell"));
  EXPECT_FALSE(fs::exists(data() / "qv_data"));
  EXPECT_FALSE(fs::exists(data() / "config.json"));
}

// Only the exact mode "local" with a non-empty version moves the root. An empty path gives
// data/mossbell/<version>/data, and a set path gives <path>/data. With the third field true, the
// path is used whatever the version text.
TEST_F(Folders, DataRootFollowsTheDataModeAndTheSelection) {
  struct Case {
    std::string mode;
    LocalBellItem selected;
    fs::path expected;
  };
  const Case cases[] = {
      {"global", {"", "1.12.0", false}, data() / "qv_data"},
      {"local", {"", "", false}, data() / "qv_data"},
      {"local", {"/opt/bell", "", false}, data() / "qv_data"},
      {"Local", {"", "1.12.0", false}, data() / "qv_data"},
      {"anything", {"", "1.12.0", false}, data() / "qv_data"},
      {"local", {"", "1.12.0", false}, data() / "mossbell" / "1.12.0" / "data"},
      {"local", {"D:\\bell", "1.12.0", false}, fs::path("D:\\bell") / "data"},
      {"local", {"/opt/bell", "whatever", true}, fs::path("/opt/bell/data")},
  };
  for (const auto& c : cases) {
    AppConfig config = default_app_config();
    config.region_auto_configured = true;
    config.data_mode = c.mode;
    config.mossbell.version = c.selected;
    ASSERT_TRUE(write_app_config(app_, config));
    EXPECT_EQ(data_root_dir(app_), c.expected) << c.mode << " " << c.selected.path;
  }
  // A folder in place of config.json makes the settings unreadable, so the default qv_data root
  // comes back.
  fs::remove(data() / "config.json");
  fs::create_directories(data() / "config.json");
  EXPECT_EQ(data_root_dir(app_), data() / "qv_data") << "unreadable settings give the defaults";
}

}  // namespace
}  // namespace mbl
