/*
 * Tests loading, writing and repairing the launcher's config.json, and the atomic file helpers the
 * store relies on. Each fixture test gets a fresh temporary folder with an empty executable in it,
 * so the data layout puts config.json in that folder's data subfolder, and the preferred language
 * is fixed to en-US. A test writes raw bytes or a record, calls load_app_config or
 * write_app_config, then compares the returned record and the bytes on disk with the pretty
 * serialization. Scoped overrides for the wall clock, the languages and file writes
 * (ScopedWriteRefusal) force the failure cases and are undone when they leave scope. The last
 * fixture tests run loads and saves from several threads and expect no change to be lost.
 */
#include "config/settings_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

#include "utils/file_write.h"
#include "config/region.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "platform/current_exe.h"
#include "support/concurrent_saves.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "types/json_parse.h"
#include "utils/endpoints.h"
#include "utils/data_layout.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::FakeApp;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A launcher whose executable lies in a fresh folder, with a fixed
// preferred language unless a test chooses another.
class SettingsStore : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ exists before make_exe writes into it, and the
  // overrides are in place before app_ is built.
  SettingsStore() : exe_(make_exe(dir_)), languages_(std::vector<std::string>{"en-US"}) {}

  // The file must exist because the override points the current executable path at it.
  static fs::path make_exe(const TempDir& dir) {
    write_file(dir / "mossbell-launcher", "");
    return dir / "mossbell-launcher";
  }

  fs::path config_path() const { return dir_ / "data" / "config.json"; }
  fs::path data_dir() const { return dir_ / "data"; }

  // The error_code overload is used so that a missing data folder gives an empty list instead of
  // throwing.
  std::vector<fs::path> corrupt_copies() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_dir(), ec))
      if (entry.path().filename().string().starts_with("config.json.corrupt-"))
        out.push_back(entry.path());
    return out;
  }

  // Differs from the defaults in several fields and has region_auto_configured set, so a later
  // load must not lay region defaults over it.
  AppConfig user_record() const {
    AppConfig c = default_app_config();
    c.lang = "en";
    c.theme = "dark";
    c.region_auto_configured = true;
    c.local_mossbell_list = {{"/opt/bell", "1.0", true}};
    return c;
  }

  Json user_json() const { return to_json(user_record()); }

  TempDir dir_;
  platform::ScopedExePathOverride exe_;
  platform::ScopedPreferredLanguages languages_;
  FakeApp app_;
};

// On a first start the region step has run, so only that flag differs from the plain defaults, and
// the pretty record is written back to disk.
TEST_F(SettingsStore, NoFileGivesTheDefaultsAndWritesThem) {
  ASSERT_EQ(current_data_layout().settings_file(), config_path());
  const AppConfig loaded = load_app_config(app_);
  AppConfig expected = default_app_config();
  expected.region_auto_configured = true;
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(read_file(config_path()), write_app_config_pretty(expected));
}

TEST_F(SettingsStore, RegionDefaultsFollowTheFirstPreferredLanguage) {
  // Only the first language decides: {"en-US", "zh-CN"} gives false because en-US leads, letter
  // case is ignored ("ZH-tw"), and an empty list or "z" counts as non-Chinese.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"zh-CN"}, true}, {{"ZH-tw"}, true}, {{"zh"}, true},     {{"en-HK"}, true},
      {{"pt-MO"}, true}, {{"cn"}, true},    {{"en-US"}, false}, {{"en-US", "zh-CN"}, false},
      {{"z"}, false},    {{}, false},
  };
  for (const auto& [languages, chinese] : cases) {
    // Each round removes the file so that every case is a first start.
    fs::remove(config_path());
    platform::ScopedPreferredLanguages chosen(languages);
    const AppConfig loaded = load_app_config(app_);
    const std::string first = languages.empty() ? "<none>" : languages.front();
    EXPECT_TRUE(loaded.region_auto_configured) << first;
    EXPECT_EQ(loaded.github_proxy.enable, chinese) << first;
    EXPECT_EQ(loaded.npm_registry,
              endpoint(chinese ? endpoints::kNpmRegistryMirror : endpoints::kNpmRegistryOfficial))
        << first;
    // The proxy URL is the built-in one whatever the language; only the enable flag and the
    // registry follow it.
    EXPECT_EQ(loaded.github_proxy.url, endpoint(endpoints::kAcceleratorDefault)) << first;
    EXPECT_EQ(read_file(config_path()), write_app_config_pretty(loaded)) << first;
  }
}

// The stored flag is already true, so a Chinese language changes nothing, not even the custom
// registry.
TEST_F(SettingsStore, RegionDefaultsApplyOnlyOnce) {
  AppConfig stored = user_record();
  stored.npm_registry = "https://own.example/";
  ASSERT_TRUE(write_app_config(app_, stored));
  platform::ScopedPreferredLanguages chinese({"zh-CN"});
  EXPECT_EQ(load_app_config(app_), stored);
}

TEST_F(SettingsStore, UnreadableContentIsKeptAsideBeforeTheDefaultsReplaceIt) {
  // Each entry fails in a different way: empty, leading bytes, truncated, trailing text, a field
  // of the wrong type, a list item of the wrong shape, and a root that is not an object.
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF{}",
      "{\"lang\": ",
      R"({"lang":"en"} trailing)",
      R"({"windowPosition":{"x":"10"}})",
      R"({"localMossbellList":["x"]})",
      R"([1])",
  };
  // 2026-12-15 10:15:00 UTC
  const platform::ScopedWallClock fixed(std::chrono::system_clock::from_time_t(1797329700));
  for (const auto& content : cases) {
    // Copies from the previous round are cleared so that exactly one copy is expected per case.
    for (const auto& old : corrupt_copies()) fs::remove(old);
    write_file(config_path(), content);
    const AppConfig loaded = load_app_config(app_);
    AppConfig expected = default_app_config();
    expected.region_auto_configured = true;
    EXPECT_EQ(loaded, expected) << content;
    EXPECT_EQ(read_file(config_path()), write_app_config_pretty(expected)) << content;
    const auto copies = corrupt_copies();
    ASSERT_EQ(copies.size(), 1u) << content;
    EXPECT_EQ(read_file(copies[0]), content);
    // The copy's name is config.json.corrupt- followed by the fixed clock time in compact UTC
    // form.
    EXPECT_EQ(copies[0].filename(), "config.json.corrupt-20261215T101500Z");
  }
}

// When every write is refused, the load still answers with the region step done, but the file
// keeps its bytes and no copy is left.
TEST_F(SettingsStore, UnreadableContentIsNeverOverwrittenWhenItCannotBeKept) {
  const std::string content = R"({"lang":5,"theme":"mine"})";
  write_file(config_path(), content);
  {
    ScopedWriteRefusal refuse_all(
        [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); });
    EXPECT_TRUE(load_app_config(app_).region_auto_configured);
  }
  EXPECT_EQ(read_file(config_path()), content);
  EXPECT_TRUE(corrupt_copies().empty());

  // Only the settings file refuses writes: the copy is made once, not at
  // every load that fails to replace the file.
  ScopedWriteRefusal refuse_settings([&](const fs::path& p) -> std::optional<std::error_code> {
    if (p == config_path()) return std::make_error_code(std::errc::permission_denied);
    return std::nullopt;
  });
  // Two loads in a row: the file keeps its bytes and exactly one copy holds them.
  load_app_config(app_);
  load_app_config(app_);
  EXPECT_EQ(read_file(config_path()), content);
  ASSERT_EQ(corrupt_copies().size(), 1u);
  EXPECT_EQ(read_file(corrupt_copies()[0]), content);
}

// Bytes that are not UTF-8 get the plain defaults with the region flag unset, and the file is
// neither replaced nor copied. The loop shows that a second load behaves the same.
TEST_F(SettingsStore, BytesThatAreNotUtf8AreLeftAlone) {
  const std::string content = "{\"lang\":\"\xff\xfe\"}";
  write_file(config_path(), content);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(load_app_config(app_), default_app_config());
    EXPECT_EQ(read_file(config_path()), content);
  }
  EXPECT_TRUE(corrupt_copies().empty());

  // A folder at the settings path also gives the defaults and is left standing.
  fs::remove(config_path());
  fs::create_directories(config_path());
  EXPECT_EQ(load_app_config(app_), default_app_config());
  EXPECT_TRUE(fs::is_directory(config_path()));
}

// The stored flag is unset and every write fails, yet each load applies the zh-HK region defaults
// in memory and keeps the user's lang, while the file stays byte for byte.
TEST_F(SettingsStore, ReadOnlyFileStillAnswersTheRegionDefaults) {
  AppConfig stored = user_record();
  stored.region_auto_configured = false;
  ASSERT_TRUE(write_app_config(app_, stored));
  const std::string before = read_file(config_path());
  platform::ScopedPreferredLanguages chinese({"zh-HK"});
  ScopedWriteRefusal refuse(
      [](const fs::path&) { return std::make_error_code(std::errc::read_only_file_system); });
  for (int i = 0; i < 2; ++i) {
    const AppConfig loaded = load_app_config(app_);
    EXPECT_TRUE(loaded.region_auto_configured);
    EXPECT_TRUE(loaded.github_proxy.enable);
    EXPECT_EQ(loaded.lang, "en");
    EXPECT_EQ(read_file(config_path()), before);
  }
}

TEST_F(SettingsStore, OldStringVersionBecomesAnItem) {
  write_file(config_path(), R"({"regionAutoConfigured":true,"mossbell":{"version":"1.2.0"}})");
  const std::string before = read_file(config_path());
  const AppConfig loaded = load_app_config(app_);
  // The old string form is answered as an item with an empty path, that version and false.
  EXPECT_EQ(loaded.mossbell.version, (LocalBellItem{"", "1.2.0", false}));
  EXPECT_EQ(read_file(config_path()), before) << "repairs live in the answer only";
}

// A stored path naming the default folder of its version, data/mossbell/<version>, is answered as
// an empty path. Existing paths match through links, "." and trailing slashes. Missing ones are
// compared by components exactly, so a different case, another version or ".." keeps the path.
TEST_F(SettingsStore, DefaultFolderOfTheSelectedVersionIsStoredAsAnEmptyPath) {
  const fs::path existing = data_dir() / "mossbell" / "1.0";
  fs::create_directories(existing);
  fs::create_directory_symlink(existing, dir_ / "link-to-1.0");
  const std::pair<std::string, std::string> cases[] = {
      {existing.string(), ""},
      {(dir_ / "link-to-1.0").string(), ""},
      {(data_dir() / "mossbell" / "." / "1.0").string() + "/", ""},
      // Not existing: compared by components, exactly.
      {(data_dir() / "mossbell" / "2.0").string(), ""},
      {data_dir().string() + "//mossbell/./2.0/", ""},
      {(data_dir() / "Mossbell" / "2.0").string(), (data_dir() / "Mossbell" / "2.0").string()},
      {(data_dir() / "mossbell" / "2.1").string(), (data_dir() / "mossbell" / "2.1").string()},
      {(data_dir() / "mossbell" / "x" / ".." / "2.0").string(),
       (data_dir() / "mossbell" / "x" / ".." / "2.0").string()},
  };
  for (const auto& [stored, answered] : cases) {
    // Paths containing "2." are paired with version 2.0: mossbell/2.0 is then the default folder,
    // while mossbell/2.1 is not and is kept.
    const std::string version = stored.find("2.") != std::string::npos ? "2.0" : "1.0";
    Json file = user_json();
    file["mossbell"]["version"] = Json::object({{"path", stored}, {"version", version}});
    write_file(config_path(), write_compact(file));
    EXPECT_EQ(load_app_config(app_).mossbell.version.path, answered) << stored;
  }
}

TEST_F(SettingsStore, InvalidAcceleratorPrefixIsAnsweredWithTheBuiltInOne) {
  const std::pair<std::string, bool> cases[] = {
      {"http://a.b", false},
      {"http://a.bc", true},
      {"https://abcdefgh", false},
      {"HTTPS://x.example/", false},
      {"  https://x.example/  ", true},
      {"\xE3\x80\x80https://x.example/\xC2\xA0", true},
      {"", false},
      {"ftp://x.example/", false},
  };
  for (const auto& [url, valid] : cases) {
    AppConfig stored = user_record();
    stored.github_proxy.url = url;
    ASSERT_TRUE(write_app_config(app_, stored));
    const std::string before = read_file(config_path());
    const AppConfig loaded = load_app_config(app_);
    EXPECT_EQ(loaded.github_proxy.url, valid ? url : endpoint(endpoints::kAcceleratorDefault)) << url;
    // The replacement lives only in the answer; the file still holds the stored prefix.
    EXPECT_EQ(read_file(config_path()), before) << url;
  }
}

TEST_F(SettingsStore, WriteFailuresAreNamed) {
  // A plain file where the data folder belongs makes folder creation fail, which gives the first
  // message prefix.
  write_file(dir_ / "data", "a file where the folder belongs");
  auto no_dir = write_app_config(app_, default_app_config());
  ASSERT_FALSE(no_dir.has_value());
  EXPECT_TRUE(no_dir.error().starts_with("Failed to create config dir: ")) << no_dir.error();

  fs::remove(dir_ / "data");
  ScopedWriteRefusal refuse(
      [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); });
  auto refused = write_app_config(app_, default_app_config());
  ASSERT_FALSE(refused.has_value());
  // The refused write's message ends with the system text for the error code.
  EXPECT_EQ(refused.error(), "Failed to write config file: Permission denied");
}

TEST_F(SettingsStore, CommandsRunTheStoreOnTheBlockingPool) {
  ASSERT_TRUE(write_app_config(app_, user_record()));
  // get_app_config runs through the app runtime and answers JSON equal to the compact
  // serialization of the stored record.
  auto answer = testing::run_task(app_.runtime(), get_app_config(app_));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(write_compact(*answer), write_app_config_compact(user_record()));

  // A record that lacked keys is saved with their defaults, the prefix as
  // received; the next load answers the built-in prefix in its place.
  AppConfig partial =
      read_app_config_value(*parse_json(R"({"lang":"fr","githubProxy":{"url":"x"}})")).value();
  // A successful save answers JSON null.
  auto saved = testing::run_task(app_.runtime(), save_app_config(app_, partial));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_TRUE(saved->is_null());
  EXPECT_EQ(read_file(config_path()), write_app_config_pretty(partial));
  const AppConfig reloaded = load_app_config(app_);
  EXPECT_EQ(reloaded.lang, "fr");
  EXPECT_EQ(reloaded.github_proxy.url, endpoint(endpoints::kAcceleratorDefault));

  ScopedWriteRefusal refuse(
      [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); });
  auto failed = testing::run_task(app_.runtime(), save_app_config(app_, partial));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Failed to write config file: Permission denied");
}

// Four readers and four writers each run 200 rounds and count any load that differs or write that
// fails. No copy may exist at the end, since a load that read a partly written file would have set
// it aside as unreadable.
TEST_F(SettingsStore, ConcurrentLoadsAndSavesNeverFallBackToTheDefaults) {
  const AppConfig user = user_record();
  ASSERT_TRUE(write_app_config(app_, user));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (load_app_config(app_) != user) ++wrong;
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (!write_app_config(app_, user)) ++wrong;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(read_file(config_path()), write_app_config_pretty(user));
  EXPECT_TRUE(corrupt_copies().empty());
}

TEST_F(SettingsStore, ConcurrentUpdatesLoseNoChange) {
  ASSERT_TRUE(write_app_config(app_, user_record()));
  testing::ConcurrentSaves saves(app_, 4, 40);
  saves.join();
  // The expected size is the stored record's one item plus saves.count(), so each counted save
  // must have kept its item.
  EXPECT_EQ(load_app_config(app_).local_mossbell_list.size(), 1 + saves.count());

  // A change that answers false writes nothing.
  const std::string before = read_file(config_path());
  // The closure changes theme but returns false, so the file must stay byte for byte.
  auto untouched = update_app_config(app_, [](AppConfig& c) {
    c.theme = "light";
    return false;
  });
  ASSERT_TRUE(untouched.has_value());
  EXPECT_EQ(read_file(config_path()), before);
}

// After the failed replace of a folder, the sorted listing holds only the two original names, so
// no temporary file is left, and the folder's contents are intact.
TEST(AtomicWrite, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  };
  write_file(dir / "file", "old");
  ASSERT_TRUE(write_file_atomically(dir / "file", "new content"));
  EXPECT_EQ(read_file(dir / "file"), "new content");

  // A folder that cannot be replaced: the error comes back, nothing is left over.
  write_file(dir / "folder" / "inside", "x");
  auto failed = write_file_atomically(dir / "folder", "bytes");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(names(), (std::vector<std::string>{"file", "folder"}));
  EXPECT_EQ(read_file(dir / "folder" / "inside"), "x");
}

// Sorted so the comparisons do not depend on directory order.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Whatever stands at the name when the create runs stays; only a free name
// gets the new bytes, and no temporary file is left either way.
TEST(AtomicWrite, CreateIfAbsentKeepsWhatIsThere) {
  // stage prepares what stands at the name before the call; created is the answer expected from
  // create_file_if_absent.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> stage;
    bool created;
  };
  const Case cases[] = {
      {"free name", [](const fs::path&) {}, true},
      {"file", [](const fs::path& f) { write_file(f, "theirs"); }, false},
      {"empty file", [](const fs::path& f) { write_file(f, ""); }, false},
      {"dangling link", [](const fs::path& f) { fs::create_symlink(f.parent_path() / "none", f); }, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir / "config.yaml";
    c.stage(file);
    // symlink_status sees the dangling link as a link instead of following it to the missing
    // target; bytes are read beforehand only for regular files.
    const auto status = fs::symlink_status(file);
    const std::string before = fs::is_regular_file(status) ? read_file(file) : "";
    auto result = create_file_if_absent(file, "defaults\n");
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
    EXPECT_EQ(*result, c.created) << c.name;
    if (c.created) {
      EXPECT_EQ(read_file(file), "defaults\n") << c.name;
    } else {
      // Whatever was kept keeps its type, so a link stays a link, and a regular file keeps its
      // bytes.
      EXPECT_EQ(fs::symlink_status(file).type(), status.type()) << c.name;
      if (fs::is_regular_file(status)) {
        EXPECT_EQ(read_file(file), before) << c.name;
      }
    }
    // A single entry in the folder proves that no temporary file was left.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"config.yaml"}) << c.name;
  }
}

TEST(AtomicWrite, CopyKeepsModeAndTimeAndReplacesALinkAtTheDestination) {
  TempDir dir;
  write_file(dir / "source", "bytes");
  // The source gets mode 0640 and a time two days back, so the check can tell copied metadata from
  // fresh defaults.
  fs::permissions(dir / "source", fs::perms(0640));
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(dir / "source", old_time);
  write_file(dir / "outside", "outside");
  // The destination is a link to another file; the copy must replace the link itself.
  fs::create_symlink(dir / "outside", dir / "destination");
  ASSERT_TRUE(copy_file_atomically(dir / "source", dir / "destination"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "destination")));
  EXPECT_EQ(read_file(dir / "destination"), "bytes");
  EXPECT_EQ(read_file(dir / "outside"), "outside") << "written through the link";
  EXPECT_EQ(fs::last_write_time(dir / "destination"), old_time);
  EXPECT_EQ(fs::status(dir / "destination").permissions(), fs::perms(0640));

  // A link or a FIFO as the source is refused at once, nothing is left.
  fs::create_symlink(dir / "outside", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Both sources are refused, and the listing shows that neither copy nor any temporary file was
  // created.
  for (const char* source : {"link", "fifo"}) {
    auto refused = copy_file_atomically(dir / source, dir / "copy");
    EXPECT_FALSE(refused.has_value()) << source;
  }
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"destination", "fifo", "link", "outside", "source"}));
}

}  // namespace
}  // namespace mbl
