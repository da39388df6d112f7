// The resource migration on data folders made here: rules, conflict scan,
// and the copy with its decisions, priority, merge and progress events.
#include "mossbell/migration/migration_rules.h"

#include <gtest/gtest.h>

#include "mossbell/migration/migration_run.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/parsed_json.h"
#include "support/temp_launcher.h"
#include "types/app_config.h"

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

// Categories come from the folder under default-user, "\\" counts as a separator, and matching is
// case-sensitive: "Default-User" and a bare "default-user" fall back to their first segment, and
// "" maps to "".
TEST(MigrationRules, CategoriesAndTheSkipList) {
  const std::vector<std::pair<std::string, std::string>> categories = {
      {"default-user/characters/a.png", "角色卡"}, {"default-user/settings.json", "settings.json"},
      {"chats/x.jsonl", "历史聊天记录"},          {"default-user\\worlds\\w.json", "世界书"},
      {"Default-User/chats/a.jsonl", "Default-User"}, {"default-user", "default-user"},
      {"", ""},                                    {"default-user/QuickReplies/q", "快捷回复"}};
  for (const auto& [path, label] : categories) EXPECT_EQ(migration_category(path), label) << path;
  // Skipped entries match whole path segments, with either separator: the _webpack folder and its
  // contents, cookie-secret.txt, the top-level extensions folder and the default_Bell character
  // folder.
  for (const std::string skipped : {"_webpack", "_webpack/chunk.js", "_webpack\\chunk.js",
                                    "cookie-secret.txt", "extensions/x/manifest.json",
                                    "default-user/characters/default_Bell/a.png"})
    EXPECT_TRUE(is_migration_skipped_path(skipped)) << skipped;
  // Names that merely share a prefix with a skipped entry, and an extensions folder under
  // default-user, are not skipped.
  for (const std::string kept : {"_webpack.bak", "default-user/extensions/x", "extensionsX/a",
                                 "default-user/characters/default_Bella.png"})
    EXPECT_FALSE(is_migration_skipped_path(kept)) << kept;
  EXPECT_FALSE(is_category_excluded("default-user/characters/a.png", {}));
  EXPECT_TRUE(is_category_excluded("default-user/characters/a.png", {"角色卡"}));
  // One exclusion list given for two sources is padded with an empty set for the second; with no
  // lists at all, every source gets an empty set.
  const auto sets = exclusion_sets(std::vector<std::vector<std::string>>{{"角色卡"}}, 2);
  EXPECT_EQ(sets.size(), 2u);
  EXPECT_TRUE(sets[1].empty());
  EXPECT_EQ(exclusion_sets(std::nullopt, 3).size(), 3u);
}

// Fixture for the migration tests; it writes a default config with region_auto_configured set
// before any command runs, so every test starts from a readable config file that tests may replace
// through save.
class Migration : public ::testing::Test {
 protected:
  Migration() {
    AppConfig c = default_app_config();
    c.region_auto_configured = true;
    write_file(launcher_.data() / "config.json", write_app_config_pretty(c));
  }
  // The folder the tests treat as the migration target; nothing creates it ahead of time, so a
  // test that needs existing destinations writes them here itself.
  fs::path target() const { return launcher_.data() / "qv_data"; }
  // The settings with the installations of these data folders in the list,
  // as the disk scan leaves them: only their data folders may be migrated.
  AppConfig listing(const std::vector<fs::path>& data_folders) const {
    AppConfig c = default_app_config();
    c.region_auto_configured = true;
    for (const auto& data : data_folders)
      c.local_mossbell_list.push_back({data.parent_path().string(), "1.0", true});
    return c;
  }
  void save(const AppConfig& c) {
    write_file(launcher_.data() / "config.json", write_app_config_pretty(c));
  }
  // A source data folder with the default user's usual content.
  fs::path make_source(const std::string& name, const std::string& settings) {
    // Each source copies six files: alice.png, the chat, settings.json, bg.jpg, the user extension
    // manifest and the "Default-User" chat; everything else below is on the skip list or is a
    // link.
    const fs::path data = launcher_.scratch(name) / "data";
    write_file(data / "default-user/characters/alice.png", name + "-alice");
    write_file(data / "default-user/chats/alice/1.jsonl", name + "-chat");
    write_file(data / "default-user/settings.json", settings);
    write_file(data / "default-user/backgrounds/bg.jpg", name + "-bg");
    write_file(data / "default-user/extensions/user-ext/manifest.json", "{}");
    write_file(data / "extensions/global-ext/manifest.json", "{}");
    write_file(data / "default-user/characters/default_Bell/x.png", "builtin");
    write_file(data / "_webpack/chunk.js", "x");
    write_file(data / "cookie-secret.txt", "secret");
    write_file(data / "Default-User/chats/a.jsonl", name + "-cased");
    // A file outside any data folder, reachable only through the two links created next, so a test
    // can tell whether links were followed or copied.
    write_file(launcher_.scratch(name + "-outside") / "secret.txt", "outside");
    fs::create_directory_symlink(launcher_.scratch(name + "-outside"), data / "default-user/linked");
    fs::create_symlink(launcher_.scratch(name + "-outside") / "secret.txt", data / "default-user/file-link");
    // Backdated by 48 hours so the copy's modification time can be compared with the source's and
    // is unlikely to match by chance.
    fs::last_write_time(data / "default-user/characters/alice.png",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    return data;
  }
  Answer call(const std::string& name, Json args) {
    // invoke_command yields no answer when the command is not handled; that case fails the test,
    // and a default Answer is returned so the test can still finish.
    auto answer = invoke_command(app_, name, std::move(args));
    EXPECT_TRUE(answer) << name;
    return answer.value_or(Answer{});
  }
  Json run(const Json& args) {
    // The run command itself answers success with "null"; its outcome is reported only through the
    // recorded progress events, collected here in emission order.
    const Answer a = call("execute_resource_migration", args);
    EXPECT_EQ(a, (Answer{true, "null"}));
    Json events = Json::array();
    for (const auto& e : app_.events_named("resource-migration-progress")) events.push_back(e.payload);
    return events;
  }

  TempLauncher launcher_;
  FakeApp app_;
};

TEST_F(Migration, SourcesAreInstallationsWithADataFolder) {
  AppConfig c = default_app_config();
  c.region_auto_configured = true;
  const fs::path a = launcher_.scratch("a");
  const fs::path file_data = launcher_.scratch("f");
  fs::create_directories(a / "data");
  write_file(file_data / "data", "");
  // Only entries whose path holds a data directory survive: the empty path, a plain file named
  // "data" and a missing folder are dropped, while the same path listed twice yields two sources.
  c.local_mossbell_list = {{a.string(), "", true}, {a.string(), "1.12.0", true},
                           {"", "1.0", false}, {file_data.string(), "1", false},
                           {launcher_.scratch("none").string(), "2", false}};
  write_file(launcher_.data() / "config.json", write_app_config_pretty(c));
  // The display is the path alone when the version is empty, otherwise "version (path)".
  const Json expected = {
      {{"bellPath", a.string()}, {"dataPath", (a / "data").string()}, {"version", ""}, {"display", a.string()}},
      {{"bellPath", a.string()}, {"dataPath", (a / "data").string()}, {"version", "1.12.0"},
       {"display", "1.12.0 (" + a.string() + ")"}}};
  EXPECT_EQ(parsed(call("list_resource_migration_sources", Json::object()).json), expected);
}

TEST_F(Migration, ScanReportsExistingDestinationsPerSource) {
  const fs::path one = make_source("one", "{}");
  const fs::path two = make_source("two", "{}");
  const fs::path three = make_source("three", "{}");
  save(listing({one, two, three}));
  // One pre-existing file, settings.json and a folder standing where a chat file goes; the folder
  // counts as a conflict just like a file, while bg.jpg has no destination and is never reported.
  write_file(target() / "default-user/characters/alice.png", "old");
  write_file(target() / "default-user/settings.json", "{}");
  fs::create_directories(target() / "default-user/chats/alice/1.jsonl");  // a folder in the way
  // The third source has no display and is not scanned.
  const Json args = {{"sourcePaths", {one.string(), two.string(), three.string()}},
                     {"sourceDisplays", {"One", "Two"}},
                     {"excludeCategoriesPerSource", {{"角色卡"}}},
                     {"prioritySourcePath", nullptr}};
  // The exclusion of "角色卡" applies only to the first source, so "One" reports no alice.png while
  // "Two" does; the third source, lacking a display, contributes nothing.
  const Json conflicts = parsed(call("scan_migration_conflicts", args).json);
  std::vector<std::string> seen;
  for (const auto& c : conflicts) seen.push_back(c["sourceDisplay"].get<std::string>() + ":" + c["relPath"].get<std::string>());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"One:default-user/chats/alice/1.jsonl", "One:default-user/settings.json",
                                            "Two:default-user/characters/alice.png",
                                            "Two:default-user/chats/alice/1.jsonl", "Two:default-user/settings.json"}));
  for (const auto& c : conflicts)
    if (c["relPath"] == "default-user/characters/alice.png") {
      // 9 is the byte length of "two-alice", so the size is the source file's, not the 3-byte
      // "old" destination's.
      EXPECT_EQ(c["size"], 9);
      EXPECT_EQ(c["category"], "角色卡");
      EXPECT_EQ(c["destFullPath"], (target() / "default-user/characters/alice.png").string());
    }
  // A source that cannot be walked is the scan's failure.
  write_file(launcher_.scratch("plain-file"), "");
  EXPECT_TRUE(walk_migration_source(launcher_.scratch("plain-file"), target(), {}).error.has_value());
}

// The caller sends paths; only the data folders the listing offers are
// read, compared with links and ".." resolved, and anything else refuses the
// whole command before a file is read or written.
TEST_F(Migration, OnlyListedSourcesAreRead) {
  const fs::path one = make_source("one", "{}");
  const fs::path stray = make_source("stray", "{}");
  save(listing({one}));
  const std::string refused[] = {
      stray.string(),
      (one / ".." / ".." / "stray" / "data").string(),
      (one / "default-user" / "linked").string(),  // a link inside to a folder outside
      "/dev/zero",
      "",
  };
  // Each refused path is paired with a valid one; the reply names the bad path, showing the whole
  // command fails rather than skipping that one source.
  for (const auto& bad : refused) {
    const Json sources = {one.string(), bad};
    const std::string error = "源目录不是已知安装的数据目录：" + bad;
    EXPECT_EQ(call("scan_migration_conflicts", {{"sourcePaths", sources}, {"sourceDisplays", {"One", "Bad"}}}),
              (Answer{false, Json(error).dump()}));
    EXPECT_EQ(call("execute_resource_migration", {{"sourcePaths", sources}, {"sourceDisplays", Json::array()},
                                                  {"overwriteRelPaths", Json::array()}, {"skipRelPaths", Json::array()}}),
              (Answer{false, Json(error).dump()}));
  }
  // Refusal happens before any work: no progress event was sent and the target folder was never
  // created.
  EXPECT_TRUE(app_.events_named("resource-migration-progress").empty());
  EXPECT_FALSE(fs::exists(target())) << "nothing was written";
  // one/../data resolves back to the listed folder, so it is accepted; with no target folder yet,
  // the scan finds no conflicts.
  const fs::path roundabout = one / ".." / "data";
  EXPECT_EQ(call("scan_migration_conflicts", {{"sourcePaths", {roundabout.string()}}, {"sourceDisplays", {"One"}}}),
            (Answer{true, "[]"}));
}

// In the local data mode the selected installation is listed too, and its
// data folder is the target: choosing it with others copies the others.
TEST_F(Migration, TheTargetAmongTheSourcesIsPassedOver) {
  const fs::path one = make_source("one", "{}");
  const fs::path own = launcher_.scratch("own") / "data";
  write_file(own / "default-user/characters/alice.png", "own");
  AppConfig c = listing({own, one});
  c.data_mode = "local";
  // Setting the selected version to the first listed entry in the local data mode makes own's data
  // folder the target.
  c.mossbell.version = c.local_mossbell_list.front();
  save(c);
  const Json sources = {own.string(), one.string()};
  testing::LogCapture log;
  const Json conflicts = parsed(call("scan_migration_conflicts", {{"sourcePaths", sources}, {"sourceDisplays", {"Own", "One"}}}).json);
  // Own's files are never compared with themselves, so the only conflict is One's alice.png
  // against own's existing copy.
  ASSERT_EQ(conflicts.size(), 1u) << conflicts.dump();
  EXPECT_EQ(conflicts[0]["sourceDisplay"], "One");
  const Json events = run({{"sourcePaths", sources}, {"sourceDisplays", Json::array()},
                           {"overwriteRelPaths", {"default-user/characters/alice.png"}}, {"skipRelPaths", Json::array()}});
  // A total of 6 is exactly one source's tasks: the own folder contributed none.
  EXPECT_EQ(events.back()["total"], 6) << events.dump();
  // "one-alice" replaced "own" because alice.png was in the overwrite list and nothing skipped it.
  EXPECT_EQ(read_file(own / "default-user/characters/alice.png"), "one-alice");
  EXPECT_EQ(read_file(own / "default-user/chats/alice/1.jsonl"), "one-chat");
  EXPECT_NE(log.text().find("源目录就是目标目录，已跳过：" + own.string()), std::string::npos) << log.text();
}

TEST_F(Migration, CopiesWithDecisionsPriorityAndMerge) {
  // Both settings files are valid JSON so the merge result can be checked key by key; "k" appears
  // in both to show which source's value wins.
  const fs::path one = make_source("one", R"({"a": 1, "b": {"x": 1}, "k": "one"})");
  const fs::path two = make_source("two", R"({"b": {"y": 2}, "c": [1], "k": "two"})");
  save(listing({one, two}));
  write_file(target() / "default-user/backgrounds/bg.jpg", "kept");
  const Json args = {{"sourcePaths", {one.string(), two.string()}},
                     {"sourceDisplays", {"One", "Two"}},
                     {"overwriteRelPaths", {"default-user/characters/alice.png"}},
                     {"skipRelPaths", {"default-user/settings.json", "default-user/characters/alice.png"}},
                     {"excludeCategoriesPerSource", nullptr},
                     {"prioritySourcePath", one.string()}};
  const Json events = run(args);
  // Skip wins over overwrite; a missing destination is copied from the first source in plan order.
  EXPECT_EQ(read_file(target() / "default-user/characters/alice.png"), "two-alice");
  // An existing destination in neither decision list is left as it was.
  EXPECT_EQ(read_file(target() / "default-user/backgrounds/bg.jpg"), "kept");
  EXPECT_EQ(read_file(target() / "Default-User/chats/a.jsonl"), "two-cased");
  // settings.json is merged although it is in the skip list: two's copy arrives first, then one's
  // keys merge in, so "k" takes one's value, "x" is added inside "b" and "a" is appended after the
  // existing keys.
  EXPECT_EQ(read_file(target() / "default-user/settings.json"),
            "{\n  \"b\": {\n    \"y\": 2,\n    \"x\": 1\n  },\n  \"c\": [\n    1\n  ],\n  \"k\": \"one\",\n  \"a\": 1\n}");
  EXPECT_FALSE(fs::exists(target() / "cookie-secret.txt"));
  EXPECT_FALSE(fs::exists(target() / "extensions"));
  EXPECT_FALSE(fs::exists(target() / "default-user/characters/default_Bell"));
  EXPECT_TRUE(fs::exists(target() / "default-user/extensions/user-ext/manifest.json"));
  // symlink_status checks the entry itself, so these pass only if no link was recreated, not
  // merely if its target is missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "default-user/linked")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target() / "default-user/file-link")));
  // The copy keeps the source's backdated modification time instead of taking the time of the
  // copy.
  EXPECT_EQ(fs::last_write_time(target() / "default-user/characters/alice.png"),
            fs::last_write_time(two / "default-user/characters/alice.png"));
  // Events: one per task with done counting up, the priority source last, then the final one.
  const std::size_t per_source = 6;
  ASSERT_EQ(events.size(), 2 * per_source + 1) << events.dump();
  // Each task sends one event as it starts, with done counting tasks completed before it, so the
  // values run 0 through 11 against a total of 12.
  for (std::size_t i = 0; i < 2 * per_source; ++i) {
    EXPECT_EQ(events[i]["done"], i);
    EXPECT_EQ(events[i]["total"], 2 * per_source);
    EXPECT_EQ(events[i]["finished"], false);
    EXPECT_EQ(events[i]["error"], nullptr);
  }
  EXPECT_EQ(events.back(), (Json{{"done", 12}, {"total", 12}, {"current", ""}, {"finished", true}, {"error", nullptr}}));
}

TEST_F(Migration, FailuresAreEventsAndTheRunGoesOn) {
  const fs::path one = make_source("one", "not json");
  save(listing({one}));
  // The existing settings.json is not in the overwrite list, yet its merge is still attempted; the
  // unparsable source makes it fail and leave the file untouched.
  write_file(target() / "default-user/settings.json", R"({"keep": true})");
  // A plain file where the chats folder belongs makes creating the chat's folder fail.
  write_file(target() / "default-user/chats", "a file where a folder should be");
  const Json events = run({{"sourcePaths", {one.string()}}, {"sourceDisplays", Json::array()},
                           {"overwriteRelPaths", Json::array()}, {"skipRelPaths", Json::array()}});
  EXPECT_EQ(read_file(target() / "default-user/settings.json"), R"({"keep": true})");
  std::vector<std::string> errors;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (!events[i]["error"].is_null()) {
      errors.push_back(events[i]["error"].get<std::string>());
      // An error event repeats the done and current values of the event before it, and the next
      // event's done is one higher, so a failed task still counts as done.
      EXPECT_EQ(events[i]["done"], events[i - 1]["done"]);
      EXPECT_EQ(events[i]["current"], events[i - 1]["current"]);
      if (i + 1 < events.size()) {
        EXPECT_EQ(events[i + 1]["done"], events[i]["done"].get<int>() + 1);
      }
    }
  // Exactly the two planted failures are reported; all other tasks succeed and the final event
  // still reports finished.
  ASSERT_EQ(errors.size(), 2u) << events.dump();
  std::sort(errors.begin(), errors.end());
  EXPECT_TRUE(errors[0].starts_with("创建目录失败：")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("解析源 settings.json 失败：")) << errors[1];
  EXPECT_TRUE(events.back()["finished"]);
}

TEST_F(Migration, NothingToCopySendsOnlyTheFinalEvent) {
  const fs::path skipped_only = launcher_.scratch("skipped") / "data";
  // Only skipped entries exist here, so the plan holds no task at all.
  write_file(skipped_only / "cookie-secret.txt", "secret");
  write_file(skipped_only / "_webpack/chunk.js", "x");
  save(listing({skipped_only}));
  const Json events = run({{"sourcePaths", {skipped_only.string()}}, {"sourceDisplays", Json::array()},
                           {"overwriteRelPaths", Json::array()}, {"skipRelPaths", Json::array()}});
  // With zero tasks the run emits only the final event, with done and total both 0.
  EXPECT_EQ(events, (Json{{{"done", 0}, {"total", 0}, {"current", ""}, {"finished", true}, {"error", nullptr}}}));
}

TEST(MergeJsonValues, ObjectsMergeKeyByKey) {
  Json target = parsed(R"({"a": 1, "b": {"x": 1}, "o": {"z": 1}})");
  // Nested objects merge recursively, a null in the source replaces the target's value, and keys
  // new to the target are appended in source order, as the dump's key order shows.
  merge_json_values(target, parsed(R"({"b": {"y": 2}, "c": [1], "o": null})"));
  EXPECT_EQ(target.dump(), R"({"a":1,"b":{"x":1,"y":2},"o":null,"c":[1]})");
}

}  // namespace
}  // namespace mbl
