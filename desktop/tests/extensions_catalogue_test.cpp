// The extension list, the switches, deletion, the folders shown in the file
// manager, and the confinement of the folders the frontend names.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "config/settings_store.h"
#include "support/extension_fixtures.h"
#include "support/fake_program.h"
#include "support/temp_launcher.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

struct Installation {
  TempLauncher launcher;
  FakeApp app;
  fs::path user() const { return launcher.data() / "qv_data/default-user/extensions"; }
  fs::path version_dir() const { return launcher.data() / "mossbell/1.12.0"; }
  fs::path builtin() const { return version_dir() / "public/scripts/extensions"; }
  Json item() const { return Json{{"path", ""}, {"version", "1.12.0"}, {"hasNodeModules", false}}; }
};

std::map<std::string, Json> by_id(const Json& list) {
  std::map<std::string, Json> out;
  for (const auto& e : list) out[e["scope"].get<std::string>() + "/" + e["id"].get<std::string>()] = e;
  return out;
}

// Waits for the detached opener script to have written its argument.
std::string opened(const fs::path& record) {
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(record) ? read_file(record) : "";
}

}  // namespace

TEST(ExtensionCatalogue, ListsEveryFolderWithManifestSwitchAndGit) {
  Installation i;
  make_extension(i.user() / "a", R"({"display_name":"A","extra":1})");
  make_extension(i.user() / "off", R"({"display_name":"Off"})", "manifest.json.disable");
  make_extension(i.user() / "both", R"({"display_name":"On"})");
  make_extension(i.user() / "both", R"({"display_name":"Disabled copy"})", "manifest.json.disable");
  write_file(i.user() / "both/.git", "gitdir: elsewhere\n");
  fs::create_directories(i.user() / "plain-folder");
  make_extension(i.user() / "bom", "\xEF\xBB\xBF{}");
  make_extension(i.user() / "not-json", "display_name: x");
  make_extension(i.user() / "number-version", R"({"version":1,"author":"Me","auto_update":true})");
  make_extension(i.user() / "array", "[]");
  fs::create_directory_symlink(i.user() / "a", i.user() / "link");
  make_extension(i.user() / "third-party/tp", R"({"author":"T"})");
  make_extension(i.builtin() / "sys", R"({"display_name":"Sys"})");
  fs::create_directories(i.builtin() / "sys/.git");
  make_extension(i.builtin() / "third-party/global", "{}");
  make_extension(i.builtin() / "Third-Party", "{}");

  const auto answer = call(i.app, "get_extensions", Json{{"version", i.item()}});
  ASSERT_TRUE(answer.ok) << answer;
  const Json list = result_of(answer);
  const auto entries = by_id(list);
  std::vector<std::string> ids;
  for (const auto& [id, e] : entries) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"global/Third-Party", "global/global", "global/sys",
                                           "user/a", "user/array", "user/both", "user/number-version",
                                           "user/off", "user/tp"}));
  // User entries first, then the installation's.
  std::size_t last_user = 0, first_global = list.size();
  for (std::size_t n = 0; n < list.size(); ++n) {
    if (list[n]["scope"] == "user") last_user = n;
    else first_global = std::min(first_global, n);
  }
  EXPECT_LT(last_user, first_global);

  EXPECT_EQ(write_compact(entries.at("user/a")),
            R"({"id":"a","manifest":{"display_name":"A","author":null,"version":null,"homePage":null,)"
            R"("auto_update":null,"minimum_client_version":null},"dir_path":")" +
                (i.user() / "a").string() + R"(","enabled":true,"is_system":false,"scope":"user","has_git":false})");
  EXPECT_EQ(entries.at("user/off")["enabled"], false);
  EXPECT_EQ(entries.at("user/both")["manifest"]["display_name"], "On");
  EXPECT_EQ(entries.at("user/both")["enabled"], true);
  EXPECT_EQ(entries.at("user/both")["has_git"], true);
  EXPECT_EQ(entries.at("user/number-version")["manifest"],
            Json::parse(R"({"display_name":null,"author":"Me","version":null,"homePage":null,)"
                        R"("auto_update":true,"minimum_client_version":null})"));
  EXPECT_EQ(entries.at("user/tp")["scope"], "user");
  EXPECT_EQ(entries.at("global/sys")["is_system"], true);
  EXPECT_EQ(entries.at("global/sys")["has_git"], true);
  EXPECT_EQ(entries.at("global/Third-Party")["is_system"], true);
  EXPECT_EQ(entries.at("global/global")["is_system"], false);
}

TEST(ExtensionCatalogue, WithoutAnInstallationOnlyUserExtensions) {
  Installation i;
  make_extension(i.user() / "a", "{}");
  make_extension(i.builtin() / "sys", "{}");
  const auto answer = call(i.app, "get_extensions", Json{{"version", Json::object()}});
  ASSERT_TRUE(answer.ok) << answer;
  EXPECT_EQ(by_id(result_of(answer)).size(), 1u);
  EXPECT_EQ(error_of(call(i.app, "get_extensions", Json::object())).empty(), false);
}

TEST(ExtensionSwitches, EnableAndDisableRenameTheManifest) {
  struct Case {
    const char* name;
    bool on, off;  // manifest.json, manifest.json.disable present before
    bool enable;
    std::string error;
    bool on_after, off_after;
    std::string on_text;  // content of manifest.json afterwards
  };
  const Case cases[] = {
      {"enable a disabled one", false, true, true, "", true, false, "off"},
      {"enable an enabled one", true, false, true, "", true, false, "on"},
      {"enable with both: the disabled one wins", true, true, true, "", true, false, "off"},
      {"disable an enabled one", true, false, false, "", false, true, ""},
      {"disable a disabled one", false, true, false, "", false, true, ""},
      {"disable with both", true, true, false, "", false, true, ""},
      {"enable without manifest", false, false, true, "未找到清单文件", false, false, ""},
      {"disable without manifest", false, false, false, "未找到清单文件", false, false, ""},
  };
  for (const auto& c : cases) {
    Installation i;
    const fs::path dir = i.user() / "ext";
    fs::create_directories(dir);
    if (c.on) write_file(dir / "manifest.json", "on");
    if (c.off) write_file(dir / "manifest.json.disable", "off");
    const auto answer = call(i.app, "toggle_extension_enable",
                             Json{{"id", "ext"}, {"enable", c.enable}, {"dirPath", dir.string()}});
    EXPECT_EQ(error_of(answer), c.error) << c.name;
    EXPECT_EQ(fs::exists(dir / "manifest.json"), c.on_after) << c.name;
    EXPECT_EQ(fs::exists(dir / "manifest.json.disable"), c.off_after) << c.name;
    if (c.on_after) EXPECT_EQ(read_file(dir / "manifest.json"), c.on_text) << c.name;
  }
  Installation i;
  EXPECT_EQ(error_of(call(i.app, "toggle_extension_enable",
                          Json{{"id", "x"}, {"enable", true}, {"dirPath", (i.user() / "gone").string()}})),
            "扩展目录不存在");
}

TEST(ExtensionSwitches, AutoUpdateRewritesTheManifestPretty) {
  struct Case {
    const char* name;
    const char* file;
    std::string before;
    bool flag;
    std::string after;
  };
  const Case cases[] = {
      {"disabled extension, text flag replaced in place", "manifest.json.disable",
       R"({"a":1,"auto_update":"yes","b":{"c":[]}})", true,
       "{\n  \"a\": 1,\n  \"auto_update\": true,\n  \"b\": {\n    \"c\": []\n  }\n}"},
      {"missing flag appended last", "manifest.json", R"({"name":"铃","x":1.5})", false,
       "{\n  \"name\": \"铃\",\n  \"x\": 1.5,\n  \"auto_update\": false\n}"},
      {"an array is written back unchanged", "manifest.json", "[1, {}]", true, "[\n  1,\n  {}\n]"},
  };
  for (const auto& c : cases) {
    Installation i;
    const fs::path dir = make_extension(i.user() / "ext", c.before, c.file);
    const auto answer = call(i.app, "toggle_extension_auto_update",
                             Json{{"id", "ext"}, {"autoUpdate", c.flag}, {"dirPath", dir.string()}});
    EXPECT_TRUE(answer.ok) << c.name << answer;
    EXPECT_EQ(read_file(dir / c.file), c.after) << c.name;
    EXPECT_EQ(fs::exists(dir / "manifest.json"), std::string(c.file) == "manifest.json") << c.name;
  }
  Installation i;
  fs::create_directories(i.user() / "empty");
  EXPECT_EQ(error_of(call(i.app, "toggle_extension_auto_update",
                          Json{{"id", "x"}, {"autoUpdate", true}, {"dirPath", (i.user() / "empty").string()}})),
            "扩展清单不存在");
  make_extension(i.user() / "broken", "{");
  EXPECT_NE(error_of(call(i.app, "toggle_extension_auto_update",
                          Json{{"id", "x"}, {"autoUpdate", true}, {"dirPath", (i.user() / "broken").string()}})),
            "");
  EXPECT_EQ(read_file(i.user() / "broken/manifest.json"), "{");
}

TEST(ExtensionSwitches, DeleteRemovesTheTreeButNotWhatLinksPointTo) {
  Installation i;
  const fs::path outside = i.launcher.scratch("outside");
  write_file(outside / "keep.txt", "keep");
  const fs::path dir = make_extension(i.builtin() / "third-party/ext", "{}");
  write_file(dir / ".git/objects/ab/cdef", "object");
  fs::permissions(dir / ".git/objects/ab/cdef", fs::perms::owner_read);
  fs::create_directory_symlink(outside, dir / "link");
  const Json args{{"id", "ext"}, {"dirPath", dir.string()}};
  EXPECT_TRUE(call(i.app, "delete_extension", args).ok);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_EQ(error_of(call(i.app, "delete_extension", args)), "扩展目录不存在");
}

TEST(ExtensionSwitches, FoldersFromThePageMustBeExtensionsOfAKnownInstallation) {
  Installation i;
  const fs::path outside = make_extension(i.launcher.scratch("outside"), "{}");
  make_extension(i.user() / "real", "{}");
  fs::create_directory_symlink(outside, i.user() / "link");
  const std::vector<std::string> refused{
      outside.string(),                              // not below an extension folder
      (i.user() / "link").string(),                  // a link to elsewhere
      (i.user() / "real/../../../../outside").string(),  // climbs out
      (i.user() / "third-party").string(),           // an extension folder itself
      (i.builtin() / "third-party").string(),
      "qv_data/default-user/extensions/real",        // relative
  };
  for (const auto& dir : refused) {
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"toggle_extension_enable", {{"id", "x"}, {"enable", false}, {"dirPath", dir}}},
             {"toggle_extension_auto_update", {{"id", "x"}, {"autoUpdate", true}, {"dirPath", dir}}},
             {"delete_extension", {{"id", "x"}, {"dirPath", dir}}},
             {"open_specific_extension_folder", {{"dirPath", dir}}},
             {"repair_extension_git", {{"id", "x"}, {"scope", "user"}, {"dirPath", dir}}}}) {
      EXPECT_EQ(error_of(call(i.app, name, args)), "扩展目录不在铃苑的扩展文件夹内: " + dir) << name << " " << dir;
    }
  }
  EXPECT_EQ(read_file(outside / "manifest.json"), "{}");
  // A listed installation's extensions are reachable.
  AppConfig config = load_app_config(i.app);
  config.local_mossbell_list.push_back({i.launcher.scratch("elsewhere-install").string(), "9.9.9", false});
  ASSERT_TRUE(write_app_config(i.app, config));
  const fs::path listed = make_extension(i.launcher.scratch("elsewhere-install/public/scripts/extensions/third-party/e"), "{}");
  EXPECT_TRUE(call(i.app, "toggle_extension_enable", Json{{"id", "e"}, {"enable", false}, {"dirPath", listed.string()}}).ok);
  EXPECT_TRUE(fs::exists(listed / "manifest.json.disable"));
}

TEST(ExtensionSwitches, OpenFoldersInTheFileManager) {
  Installation i;
  const fs::path bin = i.launcher.scratch("bin");
  const fs::path record = i.launcher.scratch("opened");
  // Written aside, then renamed: the test never reads a half-written record.
  write_script(bin / "xdg-open", "printf '%s' \"$1\" > '" + record.string() + ".part' && mv '" + record.string() +
                                     ".part' '" + record.string() + "'\n");
  ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

  EXPECT_EQ(error_of(call(i.app, "open_extension_folder",
                          Json{{"scope", "global"}, {"version", {{"path", "/somewhere"}, {"version", ""}}}})),
            "未指定铃苑版本，无法打开全局扩展目录");
  ASSERT_TRUE(call(i.app, "open_extension_folder", Json{{"scope", "global"}, {"version", i.item()}}).ok);
  EXPECT_EQ(opened(record), i.builtin().string());
  EXPECT_TRUE(fs::is_directory(i.builtin()));

  fs::remove(record);
  AppConfig config = load_app_config(i.app);
  config.data_mode = "local";
  config.mossbell.version = {"", "1.12.0", false};
  ASSERT_TRUE(write_app_config(i.app, config));
  ASSERT_TRUE(call(i.app, "open_extension_folder", Json{{"scope", "Global"}, {"version", i.item()}}).ok);
  EXPECT_EQ(opened(record), (i.version_dir() / "data/default-user/extensions").string());

  fs::remove(record);
  const fs::path ext = make_extension(i.user() / "e", "{}");
  ASSERT_TRUE(call(i.app, "open_specific_extension_folder", Json{{"dirPath", ext.string()}}).ok);
  EXPECT_EQ(opened(record), ext.string());
  EXPECT_EQ(error_of(call(i.app, "open_specific_extension_folder", Json{{"dirPath", (i.user() / "gone").string()}})),
            "扩展目录不存在");
}
