// Raw access to the managed config.yaml and the configuration migration,
// through the real dispatcher on a launcher in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "mossbell/bellconfig/config_file.h"
#include "mossbell/bellconfig/default_config.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/parsed_json.h"
#include "support/temp_launcher.h"
#include "types/app_config.h"
#include "utils/file_write.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::Answer;
using testing::FakeApp;
using testing::invoke_command;
using testing::parsed;
using testing::read_file;
using testing::TempLauncher;
using testing::write_file;

// Each test gets a launcher in a fresh temporary folder and a fake app whose commands go through
// the real dispatcher; settings reach it as config.json in the data folder.
class ConfigFiles : public ::testing::Test {
 protected:
  // The managed file's place when the settings do not select local data mode.
  fs::path global_yaml() const { return launcher_.data() / "qv_data" / "config.yaml"; }
  void set_settings(const AppConfig& config) {
    write_file(launcher_.data() / "config.json", write_app_config_pretty(config));
  }
  // Defaults with region_auto_configured set and the given language, zh-CN unless a test passes
  // another.
  AppConfig settings(const std::string& lang = "zh-CN") const {
    AppConfig c = default_app_config();
    c.region_auto_configured = true;
    c.lang = lang;
    return c;
  }
  // A failed invocation is recorded and yields a default Answer, so the test can go on to its own
  // checks.
  Answer call(const std::string& name, Json args = Json::object()) {
    auto answer = invoke_command(app_, name, std::move(args));
    EXPECT_TRUE(answer) << name;
    return answer.value_or(Answer{});
  }
  // Expects a refusal and returns the JSON string it carries.
  std::string error_of(const Answer& a) const {
    EXPECT_FALSE(a.ok) << a.json;
    return parsed(a.json).get<std::string>();
  }

  TempLauncher launcher_;
  FakeApp app_;
};

TEST_F(ConfigFiles, EveryCommandCreatesTheDefaultFileOnce) {
  // The first command writes the default file; the version argument, whether 1.12.0, a path or
  // empty, does not change which file is used.
  const Answer read = call("read_mossbell_config", {{"version", "1.12.0"}});
  EXPECT_EQ(read, (Answer{true, Json(std::string(kDefaultConfigYaml)).dump()}));
  EXPECT_EQ(call("get_mossbell_config_path", {{"version", ""}}),
            (Answer{true, Json(global_yaml().string()).dump()}));
  // Empty content is a valid save, and the next read must not recreate the default.
  ASSERT_TRUE(call("write_mossbell_config", {{"version", "/a/b"}, {"content", ""}}).ok);
  EXPECT_EQ(read_file(global_yaml()), "") << "an empty file is kept, not replaced";
  EXPECT_EQ(call("read_mossbell_config", {{"version", ""}}), (Answer{true, "\"\""}));
  // Broken YAML is returned as text, not parsed.
  write_file(global_yaml(), "a: [\n");
  EXPECT_EQ(call("read_mossbell_config", {{"version", ""}}), (Answer{true, "\"a: [\\n\""}));
}

TEST_F(ConfigFiles, LocalDataModeMovesEveryCommandToTheInstallation) {
  AppConfig c = settings();
  c.data_mode = "local";
  // With local data mode the config lives in the data folder of the installation named here.
  c.mossbell.version = {(launcher_.scratch("bell")).string(), "1.12.0", true};
  set_settings(c);
  EXPECT_EQ(call("get_mossbell_config_path", {{"version", "x"}}),
            (Answer{true, Json((launcher_.scratch("bell") / "data" / "config.yaml").string()).dump()}));
  EXPECT_EQ(read_file(launcher_.scratch("bell") / "data" / "config.yaml"), kDefaultConfigYaml);
}

TEST_F(ConfigFiles, FailuresNameTheirStep) {
  set_settings(settings("en"));
  fs::create_directories(global_yaml().parent_path());
  // These two bytes make the read fail, while a write over them still succeeds.
  write_file(global_yaml(), "\xff\xfe");
  EXPECT_TRUE(error_of(call("read_mossbell_config", {{"version", ""}})).starts_with("Read failed: "));
  ASSERT_TRUE(call("write_mossbell_config", {{"version", ""}, {"content", "ok: 1\n"}}).ok);
  EXPECT_EQ(read_file(global_yaml()), "ok: 1\n");
  // The data root's place taken by a plain file.
  fs::remove_all(global_yaml().parent_path());
  // A plain file where the data folder should be makes creating the default fail.
  write_file(global_yaml().parent_path(), "");
  EXPECT_TRUE(error_of(call("get_mossbell_config_path", {{"version", ""}}))
                  .starts_with("无法创建默认配置文件："));
}

TEST_F(ConfigFiles, OpeningHandsThePathToTheDesktopHandler) {
  const fs::path bin = launcher_.scratch("bin");
  const fs::path record = launcher_.scratch("opened.txt");
  // A fake opener placed first on PATH records its first argument, so the test sees which path was
  // handed over.
  testing::write_script(bin / "xdg-open", "echo \"$1\" > '" + record.string() + "'\n");
  testing::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  EXPECT_EQ(call("open_mossbell_global_config_file"), (Answer{true, "null"}));
  // The record may appear after the call returns, so this waits up to 200 × 10 ms = 2 s.
  for (int i = 0; i < 200 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(record), global_yaml().string() + "\n");
  // A PATH with no opener makes both commands fail, each with its own message.
  testing::ScopedEnv no_path("PATH", launcher_.scratch("nothing").string());
  EXPECT_TRUE(error_of(call("open_mossbell_global_config_file")).starts_with("打开失败："));
  EXPECT_TRUE(error_of(call("open_mossbell_config_file", {{"version", ""}})).starts_with("打开失败: "));
}

TEST_F(ConfigFiles, MigrationSourcesAreTheInstallationsWithADefaultConfig) {
  AppConfig c = settings();
  const fs::path with = launcher_.scratch("with");
  const fs::path without = launcher_.scratch("without");
  write_file(with / "default" / "config.yaml", "port: 1\n");
  write_file(without / "config.yaml", "port: 2\n");
  c.local_mossbell_list = {{with.string(), "1.12.0", true}, {"", "1.0", true},
                           {without.string(), "1.1", false}, {with.string(), "1.12.0", true}};
  set_settings(c);
  const Json entry = {{"path", (with / "default" / "config.yaml").string()},
                      {"bellPath", with.string()},
                      {"version", "1.12.0"},
                      {"display", "1.12.0 (" + with.string() + ")"}};
  EXPECT_EQ(parsed(call("list_config_migration_sources").json), (Json{entry, entry}));
  c.local_mossbell_list = {};
  set_settings(c);
  EXPECT_EQ(call("list_config_migration_sources"), (Answer{true, "[]"}));
}

TEST_F(ConfigFiles, MigrationReplacesTheManagedFileWhole) {
  AppConfig c = settings("en");
  const fs::path other = launcher_.scratch("other");
  const fs::path folder = launcher_.scratch("folder-config");
  const fs::path self = launcher_.scratch("self");
  c.local_mossbell_list = {{other.string(), "1.12.0", true}, {folder.string(), "1.1", true},
                           {self.string(), "1.2", true}};
  set_settings(c);
  const fs::path source = other / "default" / "config.yaml";
  // A missing source fails before the managed file is created.
  const Answer missing = call("migrate_bell_config", {{"sourcePath", source.string()}});
  EXPECT_EQ(error_of(missing), "Source config file not found: " + source.string());
  EXPECT_FALSE(fs::exists(global_yaml())) << "nothing is created for a missing source";

  write_file(source, "port: 4242\n# kept byte for byte\n");
  testing::LogCapture log;
  EXPECT_EQ(call("migrate_bell_config", {{"sourcePath", source.string()}}), (Answer{true, "null"}));
  // The copy is byte for byte, comment included.
  EXPECT_EQ(read_file(global_yaml()), read_file(source));
  EXPECT_NE(log.text().find("配置迁移成功: " + source.string() + " -> " + global_yaml().string()),
            std::string::npos);

  // A folder at the source path makes the copy fail.
  fs::create_directories(folder / "default" / "config.yaml");
  EXPECT_TRUE(error_of(call("migrate_bell_config",
                            {{"sourcePath", (folder / "default" / "config.yaml").string()}}))
                  .starts_with("Config migration failed: "));
  fs::create_directories(self / "default");
  // A source that is a link to the managed file is refused, leaving the file as the earlier
  // migration wrote it.
  fs::create_symlink(global_yaml(), self / "default" / "config.yaml");
  EXPECT_TRUE(error_of(call("migrate_bell_config",
                            {{"sourcePath", (self / "default" / "config.yaml").string()}}))
                  .starts_with("The source is the managed config file itself: "));
  EXPECT_EQ(read_file(global_yaml()), read_file(source));
}

// Only a file the listing offers is copied; any other path is refused
// before the managed file is even created, whatever it resolves to.
TEST_F(ConfigFiles, MigrationTakesOnlyAListedFile) {
  AppConfig c = settings("en");
  const fs::path known = launcher_.scratch("known");
  const fs::path stray = launcher_.scratch("stray") / "config.yaml";
  c.local_mossbell_list = {{known.string(), "1.12.0", true}};
  set_settings(c);
  write_file(known / "default" / "config.yaml", "port: 1\n");
  write_file(stray, "port: 666\n");
  fs::create_symlink(stray, known / "default" / "outside.yaml");
  // Refused: a file no installation lists, a '..' path resolving to that file, a link inside a
  // known folder pointing out of it, and a device.
  const std::string refused[] = {
      stray.string(),
      (known / "default" / ".." / ".." / "stray" / "config.yaml").string(),
      (known / "default" / "outside.yaml").string(),
      "/dev/zero",
  };
  for (const auto& path : refused) {
    EXPECT_EQ(error_of(call("migrate_bell_config", {{"sourcePath", path}})),
              "The source is not the config file of a known installation: " + path);
    EXPECT_FALSE(fs::exists(global_yaml())) << path;
  }
  // This path reaches the listed file through '..' without leaving the known folder, and is
  // accepted.
  const fs::path roundabout = known / "default" / ".." / "default" / "config.yaml";
  EXPECT_EQ(call("migrate_bell_config", {{"sourcePath", roundabout.string()}}), (Answer{true, "null"}));
  EXPECT_EQ(read_file(global_yaml()), "port: 1\n");
}

TEST_F(ConfigFiles, DefaultFileWrittenMeanwhileIsKept) {
  // Another writer creates the file after the look for it, just before the
  // default lands: the write hook sees the target at that moment.
  ScopedWriteRefusal race([&](const fs::path& p) -> std::optional<std::error_code> {
    // The hook runs as the default is about to be written; returning nullopt lets the write go on,
    // and the read must return port: 7 rather than the default.
    if (p == global_yaml() && !fs::exists(global_yaml())) write_file(global_yaml(), "port: 7\n");
    return std::nullopt;
  });
  EXPECT_EQ(call("read_mossbell_config", {{"version", ""}}), (Answer{true, "\"port: 7\\n\""}));
}

// A file that is no regular file, or is too large, fails the read at once.
TEST_F(ConfigFiles, ReadRefusesWhatIsNoPlainFile) {
  set_settings(settings("en"));
  fs::create_directories(global_yaml().parent_path());
  // Each case builds a different object at the config path; resize_file makes the file one byte
  // over kMaxTextFileBytes without writing its content.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"not a regular file", [&] { fs::create_directory(global_yaml()); }},
      {"not a regular file", [&] { fs::create_symlink("/dev/zero", global_yaml()); }},
      {"the file is larger than",
       [&] {
         write_file(global_yaml(), "");
         fs::resize_file(global_yaml(), kMaxTextFileBytes + 1);
       }},
  };
  for (const auto& [reason, stage] : cases) {
    fs::remove_all(global_yaml());
    stage();
    const std::string error = error_of(call("read_mossbell_config", {{"version", ""}}));
    EXPECT_TRUE(error.starts_with("Read failed: " + reason)) << error;
  }
  fs::remove_all(global_yaml());
  ASSERT_EQ(::mkfifo(global_yaml().c_str(), 0600), 0);
  // Reading a FIFO with no writer can block, so the read runs on another thread with a five-second
  // limit.
  auto read = std::async(std::launch::async, [&] { return read_utf8_file(global_yaml()); });
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Opening the other end lets the waiting read end: the test fails, not hangs.
    ::close(::open(global_yaml().c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "the read waited for a writer of the FIFO";
  }
  EXPECT_EQ(read.get(), std::unexpected(std::string("not a regular file")));
}

}  // namespace
}  // namespace mbl
