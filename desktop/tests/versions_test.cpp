// The versions commands through the real dispatcher: the release list
// against a loopback API, the listings, switching, linking and deletion on
// a launcher placed in a temporary folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "mossbell/versions/version_folders.h"
#include "support/concurrent_saves.h"
#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/loopback_server.h"
#include "support/temp_launcher.h"
#include "types/json_parse.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

// One release record that carries a "draft" field; the first release-list case expects the answer
// to hold the same fields without "draft", so unknown fields are dropped rather than refused.
const std::string kRelease =
    R"({"tag_name":"1.2.0","name":"MossBell 1.2.0","body":"notes","created_at":"a",)"
    R"("published_at":"b","zipball_url":"z","assets":[{"name":"x.zip","browser_download_url":"u"}],)"
    R"("draft":false})";

Answer ok(const std::string& json) { return {true, json}; }
// A failure's json is its message encoded as a JSON string through dump, so the expected text is
// compared quoted, exactly as the command produces it.
Answer err(const std::string& text) { return {false, Json(text).dump()}; }

// Each test gets its own temporary launcher and FakeApp, so settings, version folders and recorded
// events never carry over from one test to the next.
struct VersionsTest : ::testing::Test {
  TempLauncher launcher;
  FakeApp app;
  fs::path versions() const { return launcher.data() / "mossbell"; }
  // Entries are paths relative to the version folder and may be nested, such as node_modules/a;
  // each is written with the content "x".
  fs::path make_version(const std::string& name, std::vector<std::string> entries = {}) {
    const auto dir = versions() / name;
    fs::create_directories(dir);
    for (const auto& e : entries) write_file(dir / e, "x");
    return dir;
  }
  // Runs the named command through the dispatcher, with an empty object as the default arguments,
  // and unwraps the Answer it returns.
  Answer call(const std::string& name, Json args = Json::object()) {
    return *invoke_command(app, name, std::move(args));
  }
  void set_english() { set_lang("en"); }
  // The localized progress and error messages asserted later depend on the lang stored here, so
  // tests set it before calling the commands.
  void set_lang(const char* lang) {
    auto config = load_app_config(app);
    config.lang = lang;
    ASSERT_TRUE(write_app_config(app, config));
  }
};

TEST_F(VersionsTest, ReleaseListAnswersTheServiceRecordsOrItsFailure) {
  LoopbackServer api;
  // Points the "mossbell_releases" endpoint at the loopback server while this object lives, so no
  // real network is used.
  EndpointOverride endpoints(Json{{"mossbell_releases", api.url("/repos/MossBell/MossBell/releases")}});
  // Trailing whitespace after the array is accepted but a trailing "x" is not, an object in place
  // of the array fails to decode, a null name fails the whole list, and an error status yields the
  // status code with its reason phrase even when the body is a valid empty array.
  struct Case {
    Route route;
    Answer expected;
  } cases[] = {
      {ok_route("[" + kRelease + "] \r\n"),
       ok(R"([{"tag_name":"1.2.0","name":"MossBell 1.2.0","body":"notes","created_at":"a",)"
          R"("published_at":"b","zipball_url":"z","assets":[{"name":"x.zip","browser_download_url":"u"}]}])")},
      {ok_route("[]"), ok("[]")},
      {status_route(404, "[]"), err("GitHub API Error: 404 Not Found")},
      {status_route(500), err("GitHub API Error: 500 Internal Server Error")},
      {status_route(403), err("GitHub API Error: 403 Forbidden")},
      {ok_route("not json"), err("error decoding response body")},
      {ok_route(R"({"message":"rate limited"})"), err("error decoding response body")},
      {ok_route("[" + kRelease + "] x"), err("error decoding response body")},
      {ok_route(R"([{"tag_name":"1","name":null,"body":"","created_at":"","published_at":"","zipball_url":"","assets":[]}])"),
       err("error decoding response body")},
  };
  for (auto& c : cases) {
    // The same path is re-routed on every pass, so each call sees only that case's response; the
    // body is printed when a case fails.
    api.route("/repos/MossBell/MossBell/releases", c.route);
    EXPECT_EQ(call("fetch_mossbell_releases"), c.expected) << c.route.body;
  }
  // Only the last request's headers are checked, on the assumption that every call sends the same
  // User-Agent.
  const auto seen = api.requests().back();
  EXPECT_EQ(seen.headers.at("User-Agent"), "mossBell-launcher");
}

TEST_F(VersionsTest, ListingsShowFoldersAndLinksButNotFilesOrHiddenFolders) {
  // Before the versions folder even exists, the listing is an empty array and the folder counts as
  // empty.
  EXPECT_EQ(call("get_installed_mossbell_versions"), ok("[]"));
  EXPECT_EQ(call("check_mossbell_empty"), ok("true"));
  fs::create_directories(versions());
  // Hidden files alone still leave the folder counted as empty.
  write_file(versions() / ".DS_Store", "");
  write_file(versions() / ".gitkeep", "");
  EXPECT_EQ(call("check_mossbell_empty"), ok("true"));
  make_version("1.0.0", {"node_modules/a"});
  fs::create_directories(versions() / ".git");
  write_file(versions() / "notes.txt", "");
  const auto elsewhere = launcher.scratch("elsewhere");
  fs::create_directories(elsewhere / "node_modules");
  // "linked" points at a real folder and "dangling" at one never created; only the first is
  // listed, and the plain file and the hidden .git folder are skipped as well.
  fs::create_directory_symlink(elsewhere, versions() / "linked");
  fs::create_directory_symlink(launcher.scratch("gone"), versions() / "dangling");
  EXPECT_EQ(call("check_mossbell_empty"), ok("false"));
  // The listing's order is not asserted, so the names are sorted first.
  auto names = parse_json(call("get_installed_mossbell_versions").json).value();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, Json::parse(R"(["1.0.0","linked"])"));
  auto infos = parse_json(call("get_installed_versions_info").json).value();
  std::sort(infos.begin(), infos.end(), [](auto& a, auto& b) { return a["version"] < b["version"]; });
  // elsewhere's node_modules is an empty folder, and both this entry and the dependency check
  // below report false for it, while 1.0.0's node_modules holds a file and reports true.
  EXPECT_EQ(infos, Json::parse(R"([{"version":"1.0.0","hasNodeModules":true,"isLink":false},
                                   {"version":"linked","hasNodeModules":false,"isLink":true}])"));
  EXPECT_EQ(call("check_local_bell_dependencies", {{"path", (versions() / "1.0.0").string()}}), ok("true"));
  EXPECT_EQ(call("check_local_bell_dependencies", {{"path", elsewhere.string()}}), ok("false"));
}

TEST_F(VersionsTest, BellVersionReadsThePackageVersionOfTheSelection) {
  // With no version selected yet, the command fails with the unset message rather than answering a
  // default item.
  EXPECT_EQ(call("get_bell_version"), err("未设置"));
  const auto other = launcher.scratch("other");
  fs::create_directories(other);
  struct Case {
    std::string package;
    std::string version;
  } cases[] = {{R"({"version":"1.13.2"})", "1.13.2"},
               {"\xEF\xBB\xBF{\"version\":\"2\"}", "unknown"},
               {R"({"version":3})", "unknown"},
               {"{bad", "unknown"}};
  for (const auto& c : cases) {
    write_file(other / "package.json", c.package);
    auto config = load_app_config(app);
    // The stored version "unknown" is replaced in the answer by the one read from package.json,
    // while hasNodeModules true is echoed from the stored item even though the folder has no
    // node_modules.
    config.mossbell.version = {other.string(), "unknown", true};
    ASSERT_TRUE(write_app_config(app, config));
    EXPECT_EQ(call("get_bell_version"),
              ok(Json{{"path", other.string()}, {"version", c.version}, {"hasNodeModules", true}}.dump()));
  }
  auto config = load_app_config(app);
  // An empty path with a version stored and not installed gives the not-installed error instead of
  // reading any package.json.
  config.mossbell.version = {"", "9.9.9", false};
  ASSERT_TRUE(write_app_config(app, config));
  EXPECT_EQ(call("get_bell_version"), err("未安装"));
}

TEST_F(VersionsTest, SwitchStoresTheItemOnlyWhenItsFolderExists) {
  set_english();
  make_version("1.0.0");
  // The path is empty, so the folder is found by the version name under the versions folder, and
  // the item is stored as given.
  const Json item = {{"path", ""}, {"version", "1.0.0"}, {"hasNodeModules", true}};
  EXPECT_EQ(call("switch_mossbell_version", {{"version", item}}), ok("null"));
  EXPECT_EQ(load_app_config(app).mossbell.version, (LocalBellItem{"", "1.0.0", true}));
  EXPECT_EQ(call("switch_mossbell_version",
                 {{"version", {{"path", ""}, {"version", "2.0.0"}, {"hasNodeModules", false}}}}),
            err("Version path for 2.0.0 not found"));
  // A name that would leave the versions folder is refused before the disk is asked.
  for (const auto* bad : {"..", ".", "../1.0.0", "a:b"}) {
    // Each refusal here must leave the stored selection untouched, which the check after the loop
    // confirms.
    EXPECT_EQ(call("switch_mossbell_version", {{"version", {{"path", ""}, {"version", bad}}}}),
              err("Invalid version number"))
        << bad;
  }
  EXPECT_EQ(load_app_config(app).mossbell.version.version, "1.0.0");
}

// A switch changes the selection under the settings' lock: saves of other
// keys from other threads meanwhile all stay.
TEST_F(VersionsTest, SwitchLosesNoConcurrentSave) {
  set_english();
  make_version("1.0.0");
  make_version("2.0.0");
  // Other threads keep saving other keys until join, while the main thread switches back and forth
  // between the two versions.
  ConcurrentSaves saves(app, 3, 20);
  for (int i = 0; i < 40; ++i) {
    const Json item = {{"path", ""}, {"version", i % 2 ? "2.0.0" : "1.0.0"}, {"hasNodeModules", false}};
    EXPECT_EQ(call("switch_mossbell_version", {{"version", item}}), ok("null"));
  }
  saves.join();
  const AppConfig config = load_app_config(app);
  // The background saves land in local_mossbell_list, so its length equals their count only if no
  // switch overwrote any of them; the last switch, i equal to 39, is odd and selects 2.0.0.
  EXPECT_EQ(config.local_mossbell_list.size(), saves.count());
  EXPECT_EQ(config.mossbell.version.version, "2.0.0");
}

TEST_F(VersionsTest, LinkMakesOrReplacesALinkNamedAfterTheVersion) {
  set_english();
  const auto first = launcher.scratch("first");
  const auto second = launcher.scratch("second");
  write_file(first / "package.json", R"({"version":" 1.5.0"})");
  write_file(second / "package.json", R"({"version":" 1.5.0"})");
  // The version's leading space is kept as it stands, both in the link's name and in the answer.
  const auto link = versions() / " 1.5.0";
  EXPECT_EQ(call("link_existing_mossbell", {{"packageJsonPath", (first / "package.json").string()}}),
            ok("\" 1.5.0\""));
  EXPECT_EQ(fs::read_symlink(link), first);
  EXPECT_EQ(call("link_existing_mossbell", {{"packageJsonPath", (second / "package.json").string()}}),
            ok("\" 1.5.0\""));
  // Linking the same version again replaces the link's target instead of failing or adding a
  // second link.
  EXPECT_EQ(fs::read_symlink(link), second);
  // Nothing of the swap is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(versions()), fs::directory_iterator()), 1);
}

TEST_F(VersionsTest, LinkRefusals) {
  set_english();
  make_version("2.0.0");
  const auto src = launcher.scratch("src");
  // A folder named like a JSON file, a FIFO, /dev/zero and a 2 MiB file (2 << 20 bytes of spaces)
  // each test a different refusal before any parsing.
  fs::create_directories(src / "folder.json");
  ASSERT_EQ(::mkfifo((src / "fifo.json").c_str(), 0600), 0);
  write_file(src / "big.json", std::string(2u << 20, ' '));
  // 3.0.0 is already a link to a folder that never existed, and linking that version is expected
  // to fail at creating the link.
  fs::create_directory_symlink(launcher.scratch("vanished"), versions() / "3.0.0");
  struct Case {
    std::string package;  // written to src/package.json unless empty
    fs::path file;
    std::string expected;
  } cases[] = {
      {"", src / "missing.json", "File does not exist"},
      {"", src / "folder.json", "Is a directory"},
      {"", src / "fifo.json", "Not a regular file"},
      {"", "/dev/zero", "Not a regular file"},
      {"", src / "big.json", "File too large"},
      {R"({"version":1})", src / "package.json", "Version field not found in package.json"},
      {R"(["1.0"])", src / "package.json", "Version field not found in package.json"},
      {R"({"version":"a..b"})", src / "package.json", "Invalid version number"},
      {R"({"version":"a/b"})", src / "package.json", "Invalid version number"},
      {R"({"version":"a\\b"})", src / "package.json", "Invalid version number"},
      {R"({"version":"  "})", src / "package.json", "Invalid version number"},
      {R"({"version":"."})", src / "package.json", "Invalid version number"},
      {R"({"version":"c:x"})", src / "package.json", "Invalid version number"},
      {R"({"version":"2.0.0"})", src / "package.json",
       "Version already exists and is not a link, please delete it first"},
      {R"({"version":"3.0.0"})", src / "package.json", "Failed to create directory junction"},
  };
  for (const auto& c : cases) {
    // package.json keeps the last written content between cases; the cases that name other files
    // leave it unwritten.
    if (!c.package.empty()) write_file(src / "package.json", c.package);
    EXPECT_EQ(call("link_existing_mossbell", {{"packageJsonPath", c.file.string()}}), err(c.expected))
        << c.file << " " << c.package;
  }
  // The refused 2.0.0 case left the real folder in place instead of replacing it with a link.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(versions() / "2.0.0")));
  write_file(src / "package.json", "{bad");
  const auto parse = call("link_existing_mossbell", {{"packageJsonPath", (src / "package.json").string()}});
  EXPECT_FALSE(parse.ok);
  // A parse failure's message is not fixed text, so only its mention of the line is checked.
  EXPECT_NE(parse.json.find("line 1"), std::string::npos) << parse.json;
}

// Gathers every install-progress event in the order it was emitted, requiring each to carry the
// deleting status, as pairs of progress and log text.
std::vector<std::pair<double, std::string>> deletion_events(const FakeApp& app) {
  std::vector<std::pair<double, std::string>> out;
  for (const auto& e : app.events_named("install-progress")) {
    EXPECT_EQ(e.payload["status"], "deleting");
    out.emplace_back(e.payload["progress"].get<double>(), e.payload["log"].get<std::string>());
  }
  return out;
}

TEST_F(VersionsTest, DeletingARealFolderAnnouncesEachEntryThenRemovesAll) {
  set_english();
  const auto dir = make_version("1.0.0");
  write_file(dir / "a", "");
  const auto readonly = dir / "sub/locked.txt";
  write_file(readonly, "");
  // A read-only file deep in the tree must not stop the removal.
  fs::permissions(readonly, fs::perms::owner_read);
  const auto outside = launcher.scratch("extension");
  write_file(outside / "keep.txt", "kept");
  // A link inside the version folder pointing outside it is removed as a link, and the file it
  // points to stays, as checked below.
  fs::create_directory_symlink(outside, dir / "linked");
  EXPECT_EQ(call("delete_mossbell_version", {{"version", "1.0.0"}}), ok("null"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
  EXPECT_EQ(read_file(outside / "keep.txt"), "kept");
  auto events = deletion_events(app);
  // One start event, one per top-level entry (a, linked and sub), and one end event: five in all.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], (std::pair<double, std::string>{0.1, "Deleting version 1.0.0..."}));
  std::vector<double> announced;
  std::vector<std::string> names;
  for (int i = 1; i <= 3; ++i) {
    announced.push_back(events[i].first);
    names.push_back(events[i].second);
  }
  // With 3 entries the i-th announcement, counting from 0, is at 0.3 + 0.5 * i / 3, so 0.3, about
  // 0.467 and about 0.633.
  EXPECT_DOUBLE_EQ(announced[0], 0.3);
  EXPECT_NEAR(announced[1], 0.3 + 0.5 / 3, 1e-12);
  EXPECT_NEAR(announced[2], 0.3 + 1.0 / 3, 1e-12);
  // Entries may come in any order, so only the set of names is compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Deleted: 1.0.0/a", "Deleted: 1.0.0/linked",
                                             "Deleted: 1.0.0/sub"}));
  EXPECT_EQ(events[4], (std::pair<double, std::string>{1.0, "Version 1.0.0 deleted"}));
}

TEST_F(VersionsTest, DeletingALinkedVersionUnbindsOnly) {
  set_lang("zh-CN");
  const auto target = launcher.scratch("target");
  write_file(target / "package.json", "{}");
  fs::create_directories(versions());
  // The version is a link to a folder outside the versions folder; deleting it must remove only
  // the link.
  fs::create_directory_symlink(target, versions() / "1.1.0");
  make_version("empty");
  EXPECT_EQ(call("delete_mossbell_version", {{"version", "1.1.0"}}), ok("null"));
  EXPECT_TRUE(fs::exists(target / "package.json"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(versions() / "1.1.0")));
  EXPECT_EQ(call("delete_mossbell_version", {{"version", "empty"}}), ok("null"));
  // A linked version gets the unbind wording, and the empty folder has no entries to announce, so
  // each deletion yields only its start and end events.
  EXPECT_EQ(deletion_events(app),
            (std::vector<std::pair<double, std::string>>{{0.1, "开始解绑版本 1.1.0..."},
                                                         {1.0, "版本 1.1.0 解绑成功"},
                                                         {0.1, "开始删除版本 empty..."},
                                                         {1.0, "版本 empty 已全部删除"}}));
}

TEST_F(VersionsTest, DeletionRefusesNamesOutsideTheVersionsFolder) {
  set_english();
  make_version("1.0.0", {"package.json"});
  // A sibling whose name begins with the versions folder's name checks that "../mossbellx" is
  // refused rather than accepted by a prefix comparison.
  fs::create_directories(launcher.data() / "mossbellx");
  for (const auto* bad : {".", "..", "", "  ", "../mossbellx", "a/b", "a\\b", "c:"}) {
    EXPECT_EQ(call("delete_mossbell_version", {{"version", bad}}), err("Invalid version number")) << bad;
  }
  // A name with an embedded NUL is refused like the others.
  EXPECT_EQ(call("delete_mossbell_version", {{"version", std::string("a\0b", 3)}}), err("Invalid version number"));
  EXPECT_EQ(call("delete_mossbell_version", {{"version", "9.9.9"}}), err("Version 9.9.9 not found"));
  EXPECT_TRUE(fs::exists(versions() / "1.0.0/package.json"));
  EXPECT_TRUE(fs::exists(launcher.data() / "mossbellx"));
  // No refusal, including the missing 9.9.9, emits any progress event.
  EXPECT_TRUE(app.events_named("install-progress").empty());
}

}  // namespace
