// Extension archives: reading their manifest, and installing them into the
// right folder with checked entry names.
#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "support/archive_fixtures.h"
#include "support/extension_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_launcher.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;
using Method = ZipItem::Method;

namespace {

// Each case builds its own Installation, so every case starts from a fresh launcher tree and fake
// app and no install can leak into the next. The constructor writes auto_repair_git into the
// settings before any command runs. Only the Git-step test passes true.
struct Installation {
  TempLauncher launcher;
  FakeApp app;
  explicit Installation(bool auto_repair = false) {
    AppConfig config = load_app_config(app);
    config.auto_repair_git = auto_repair;
    EXPECT_TRUE(write_app_config(app, config));
  }
  // The folder where user-scope third-party extensions land under the default data mode.
  fs::path user_tp() const { return launcher.data() / "qv_data/default-user/extensions/third-party"; }
  // The extensions folder of installation 1.12.0. In these tests, archives judged official land
  // directly in it, and global third-party ones land in its third-party subfolder.
  fs::path builtin() const { return launcher.data() / "mossbell/1.12.0/public/scripts/extensions"; }
  // The version argument the install commands take: an empty path and version 1.12.0. The cases
  // that replace the version with an empty string expect the missing-version error.
  Json item() const { return Json{{"path", ""}, {"version", "1.12.0"}}; }
  // Writes the bytes under the scratch archives folder, so the test controls the file name. That
  // name decides the extension folder whenever the archive has no single top folder.
  fs::path archive(const std::string& name, const std::string& bytes) const {
    const fs::path file = launcher.scratch("archives") / name;
    write_file(file, bytes);
    return file;
  }
};

// Marks every entry as encrypted (general-purpose flag bit 0) in both headers.
std::string encrypted(std::string zip) {
  // Steps by 2 past each "PK" hit. Local headers carry the flag word at offset 6 and central
  // directory records carry it at offset 8, so both copies get bit 0 set.
  for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; at += 2) {
    if (zip.compare(at, 4, "PK\x03\x04") == 0) zip[at + 6] |= 1;
    if (zip.compare(at, 4, "PK\x01\x02") == 0) zip[at + 8] |= 1;
  }
  return zip;
}

// Builds the JSON number array the bytes commands take. Iterating as unsigned char keeps bytes
// above 0x7F, such as the 0xEF of the byte-order mark, in 0–255 instead of making them negative.
Json bytes_of(const std::string& s) {
  Json out = Json::array();
  for (const unsigned char c : s) out.push_back(c);
  return out;
}

// Lists relative paths of files only, sorted, so comparisons do not depend on directory iteration
// order and empty folders count as nothing. A missing folder gives an empty list instead of
// throwing, which lets failure cases compare against {}.
std::vector<std::string> files_below(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// kOfficial has no home page and is treated as official by the install tests. kGithub's home page
// makes an archive third-party.
const std::string kOfficial = R"({"display_name":"Own"})";
const std::string kGithub = R"({"homePage":"https://github.com/o/r"})";

}  // namespace

// The manifest answer always has the same six keys: unknown keys such as "x" are dropped and
// missing ones are null. The first matching entry in archive order wins, even one under
// node_modules. A match needs the exact lower-case name after a '/' or at the root, so a backslash
// or another case finds nothing. A byte-order mark, a second object or a numeric version each give
// a parse error. An encrypted entry fails the whole check even though manifest.json comes after
// it.
TEST(ExtensionZipVerify, FindsTheFirstManifestEntry) {
  struct Case {
    const char* name;
    std::string zip;
    std::string answer;  // the manifest JSON, or the start of the error text
  };
  const std::string none = "未在压缩包中找到 manifest.json 文件，这不是一个有效的扩展";
  const std::string all_null = R"({"display_name":null,"author":null,"version":null,"homePage":null,"auto_update":null,"minimum_client_version":null})";
  const Case cases[] = {
      {"in a top folder", make_zip({{"my-ext/manifest.json", R"({"display_name":"D","version":"1","x":[]})"}, {"my-ext/index.js", ""}}),
       R"({"display_name":"D","author":null,"version":"1","homePage":null,"auto_update":null,"minimum_client_version":null})"},
      {"first of two", make_zip({{"node_modules/x/manifest.json", R"({"author":"first"})"}, {"manifest.json", R"({"author":"second"})"}}),
       R"({"display_name":null,"author":"first","version":null,"homePage":null,"auto_update":null,"minimum_client_version":null})"},
      {"bzip2 entry", make_zip({{"manifest.json", "{}", Method::bzip2}}), all_null},
      {"other case only", make_zip({{"Manifest.json", "{}"}, {"xmanifest.json", "{}"}}), none},
      {"backslash name", make_zip({{"a\\manifest.json", "{}"}}), none},
      {"empty archive", make_zip({}), none},
      {"byte-order mark", make_zip({{"manifest.json", "\xEF\xBB\xBF{}"}}), "解析 manifest.json 失败: "},
      {"two objects", make_zip({{"manifest.json", "{}{}"}}), "解析 manifest.json 失败: "},
      {"number version", make_zip({{"manifest.json", R"({"version":2})"}}), "解析 manifest.json 失败: "},
      {"encrypted entry first", encrypted(make_zip({{"a.js", "x", Method::store}, {"manifest.json", "{}", Method::store}})),
       "unsupported Zip archive: "},
      {"not an archive", "just text, no archive", "invalid Zip archive: "},
  };
  for (const auto& c : cases) {
    Installation i;
    const fs::path file = i.archive("a.zip", c.zip);
    // Every archive goes through both the path command and the bytes command, and both must give
    // the same answer.
    for (const bool from_bytes : {false, true}) {
      const auto answer = from_bytes ? call(i.app, "verify_extension_zip_from_bytes", Json{{"bytes", bytes_of(c.zip)}})
                                     : call(i.app, "verify_extension_zip", Json{{"zipPath", file.string()}});
      // A success must match the JSON exactly. A failure only has to start with the expected text,
      // because the detail that follows varies.
      if (answer.ok)
        EXPECT_EQ(answer.json, c.answer) << c.name;
      else
        EXPECT_TRUE(error_of(answer).starts_with(c.answer)) << c.name << ": " << answer;
    }
  }
  // A missing file yields the bare system message, with none of the archive prefixes.
  Installation i;
  EXPECT_EQ(error_of(call(i.app, "verify_extension_zip", Json{{"zipPath", i.launcher.scratch("missing.zip").string()}})),
            "No such file or directory");
}

// "Tools.ZIP" shows the .zip suffix is matched in any case, and that the stem names the folder
// when the archive has only root files. Other suffixes, path separators, ".." and a
// whitespace-only name are each rejected with their own message.
TEST(ExtensionZipInstall, FileNamesOfTheBytesCommand) {
  const std::string zip = make_zip({{"manifest.json", kGithub}, {"index.js", "js"}});
  const std::pair<std::string, std::string> cases[] = {
      {"Tools.ZIP", ""},           {"tools.tar.gz", "只支持 zip 扩展包"}, {"a/b.zip", "文件名不合法"},
      {"a\\b.zip", "文件名不合法"}, {"my..ext.zip", "文件名不合法"},       {"   ", "文件名不能为空"},
  };
  for (const auto& [filename, error] : cases) {
    Installation i;
    const auto answer = call(i.app, "install_extension_zip_from_bytes",
                             Json{{"bytes", bytes_of(zip)}, {"filename", filename}, {"scope", "user"}, {"version", i.item()}});
    EXPECT_EQ(error_of(answer), error) << filename;
    // Also checked for rejected names, where the Tools folder must not exist at all.
    EXPECT_EQ(files_below(i.user_tp() / "Tools"), (error.empty() ? std::vector<std::string>{"index.js", "manifest.json"}
                                                                 : std::vector<std::string>{}))
        << filename;
  }
}

// In these tests a single top folder is stripped and names the extension; otherwise the archive's
// stem does. Entries that climb out are skipped while the install still succeeds, and so are
// absolute or drive-letter names and any with a .git part in any case. Names without the UTF-8
// flag are read as CP437. A top folder that is not an ordinary name, such as "..", is not used,
// and neither is one cut to ".." by a NUL; the stem names the folder instead.
TEST(ExtensionZipInstall, EntriesMapOntoTheExtensionFolder) {
  struct Case {
    const char* name;
    std::string file_name;
    std::vector<ZipItem> items;
    std::string folder;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"top folder taken off", "download.zip",
       {{"my-ext/", ""}, {"my-ext/manifest.json", kGithub}, {"my-ext/lib/a.js", "a"}}, "my-ext", {"lib/a.js", "manifest.json"}},
      {"root files", "weather.zip", {{"manifest.json", kGithub}, {"index.js", "i"}}, "weather", {"index.js", "manifest.json"}},
      {"a lone root file is no top folder", "solo.zip", {{"manifest.json", kGithub}}, "solo", {"manifest.json"}},
      {"escaping entries skipped", "evil.zip",
       {{"manifest.json", kGithub}, {"../evil.js", "x"}, {"a/../../up.js", "x"}, {"/abs.js", "x"}, {"C:/drive.js", "x"}},
       "evil", {"manifest.json"}},
      {"escaping after the top folder", "pkg.zip",
       {{"my-ext/manifest.json", kGithub}, {"my-ext/../x.js", "x"}, {"my-ext/ok.js", "ok"}}, "my-ext", {"manifest.json", "ok.js"}},
      {"all entries climb out", "climb.zip", {{"../a.js", "x"}, {"../b.js", "y"}}, "climb", {}},
      {"a .git part in any case is never written", "gitty.zip",
       {{"e/manifest.json", kGithub}, {"e/.git/config", "[core]\n\tfsmonitor = evil\n"}, {"e/sub/.GIT/hooks/x", "x"}, {"e/.gitignore", "ok"}},
       "e", {".gitignore", "manifest.json"}},
      {"CP437 names", "cp.zip", {{"caf\x82/manifest.json", kGithub}}, "café", {"manifest.json"}},
      {"UTF-8 flagged names", "u.zip", {{"扩展/manifest.json", kGithub, Method::deflate, true}}, "扩展", {"manifest.json"}},
      {"bzip2 content", "bz.zip", {{"manifest.json", kGithub, Method::bzip2}, {"big.txt", std::string(100000, 'b'), Method::bzip2}},
       "bz", {"big.txt", "manifest.json"}},
      {"empty archive", "nothing.zip", {}, "nothing", {}},
      {"top folder that is no ordinary name", "dots.zip", {{"../x", "x"}}, "dots", {}},
      {"top folder cut short by a NUL", "nul.zip", {{std::string("..\0x/manifest.json", 18), kGithub}}, "nul", {}},
  };
  for (const auto& c : cases) {
    Installation i;
    const fs::path file = i.archive(c.file_name, make_zip(c.items));
    const auto answer = call(i.app, "install_extension_zip", Json{{"zipPath", file.string()}, {"scope", "Global"}, {"version", i.item()}});
    // ASSERT ends the whole test at the first failing case, so later cases do not run against a
    // broken install.
    ASSERT_TRUE(answer.ok) << c.name << answer;
    const fs::path dir = i.builtin() / "third-party" / c.folder;
    EXPECT_TRUE(fs::is_directory(dir)) << c.name;
    EXPECT_EQ(files_below(dir), c.files) << c.name;
    // Counting every file under third-party proves that skipped entries were not written anywhere
    // beside the extension folder.
    EXPECT_EQ(files_below(i.builtin() / "third-party").size(), c.files.size()) << c.name << ": nothing beside it";
  }
  // A scope of "x" also lands in the global third-party folder, and a 100,000-byte bzip2 entry
  // must come back byte for byte.
  Installation i;
  const fs::path file = i.archive("big.zip", make_zip({{"manifest.json", kGithub}, {"big.txt", std::string(100000, 'b'), Method::bzip2}}));
  ASSERT_TRUE(call(i.app, "install_extension_zip", Json{{"zipPath", file.string()}, {"scope", "x"}, {"version", i.item()}}).ok);
  EXPECT_EQ(read_file(i.builtin() / "third-party/big/big.txt"), std::string(100000, 'b'));
}

// A manifest with no home page, or one on a host not recognized here, sends the archive to the
// built-in folder even with scope "user". A GitHub or ".git" home page makes it third-party. Only
// the exact scope "user" picks the user folder; "User" goes global. An unparsable manifest counts
// as none and goes third-party. An empty version rejects installs that need the installation
// folder.
TEST(ExtensionZipInstall, OfficialExtensionsGoToTheBuiltInFolder) {
  struct Case {
    const char* name;
    std::string manifest;  // empty: no manifest entry
    std::string scope;
    bool bytes_command;
    Json version;
    std::string folder;  // below the application data folder, or the error
  };
  // Repeats i.item() because the case table is built before any Installation exists.
  const Json item{{"path", ""}, {"version", "1.12.0"}};
  const Json none{{"path", ""}, {"version", ""}};
  const std::string builtin = "mossbell/1.12.0/public/scripts/extensions/e";
  const std::string global_tp = "mossbell/1.12.0/public/scripts/extensions/third-party/e";
  const Case cases[] = {
      {"official, scope user", kOfficial, "user", false, item, builtin},
      {"official without installation", kOfficial, "user", true, none, "未指定铃苑版本，无法安装全局扩展"},
      {"GitHub, user, path command", kGithub, "user", false, item, "qv_data/default-user/extensions/third-party/e"},
      {"GitHub, user, bytes command", kGithub, "user", true, item, "qv_data/default-user/extensions/third-party/e"},
      {"GitHub, User", kGithub, "User", false, item, global_tp},
      {".git home page", R"({"homePage":"https://example.org/x.GIT","auto_update":false})", "global", false, item, global_tp},
      {"GitCode is not known here", R"({"homePage":"https://gitcode.com/o/r"})", "global", false, item, builtin},
      {"mistyped flag: no manifest", R"({"auto_update":"yes"})", "global", false, item, global_tp},
      {"no manifest at all", "", "global", true, item, global_tp},
      {"GitHub without installation", kGithub, "global", false, none, "未指定铃苑版本，无法安装全局扩展"},
  };
  for (const auto& c : cases) {
    Installation i;
    // Every archive carries e/index.js, so the existence check works even when the case has no
    // manifest.
    std::vector<ZipItem> items{{"e/index.js", "i"}};
    if (!c.manifest.empty()) items.push_back({"e/manifest.json", c.manifest});
    const std::string zip = make_zip(items);
    const auto answer =
        c.bytes_command
            ? call(i.app, "install_extension_zip_from_bytes",
                   Json{{"bytes", bytes_of(zip)}, {"filename", "e.zip"}, {"scope", c.scope}, {"version", c.version}})
            : call(i.app, "install_extension_zip",
                   Json{{"zipPath", i.archive("e.zip", zip).string()}, {"scope", c.scope}, {"version", c.version}});
    // The folder field holds either a path or an error text, told apart by '/': every expected
    // path contains one and neither error text does.
    if (c.folder.find('/') == std::string::npos) {
      EXPECT_EQ(error_of(answer), c.folder) << c.name;
    } else {
      EXPECT_TRUE(answer.ok) << c.name << answer;
      EXPECT_TRUE(fs::exists(i.launcher.data() / c.folder / "index.js")) << c.name;
    }
  }
  // In the local data mode the path command follows the data root.
  Installation i;
  // Selects installation 1.12.0 with an empty path in local mode. The path command then follows
  // the data root, while the bytes command below still writes to the default user folder.
  AppConfig config = load_app_config(i.app);
  config.data_mode = "local";
  config.mossbell.version = {"", "1.12.0", false};
  ASSERT_TRUE(write_app_config(i.app, config));
  const std::string zip = make_zip({{"e/manifest.json", kGithub}});
  ASSERT_TRUE(call(i.app, "install_extension_zip", Json{{"zipPath", i.archive("e.zip", zip).string()}, {"scope", "user"}, {"version", item}}).ok);
  EXPECT_TRUE(fs::exists(i.launcher.data() / "mossbell/1.12.0/data/default-user/extensions/third-party/e/manifest.json"));
  ASSERT_TRUE(call(i.app, "install_extension_zip_from_bytes",
                   Json{{"bytes", bytes_of(zip)}, {"filename", "e.zip"}, {"scope", "user"}, {"version", item}}).ok);
  EXPECT_TRUE(fs::exists(i.user_tp() / "e/manifest.json"));
}

// The first install merges: keep.js stays, manifest.json is replaced and sub/new.js is added. A
// linked subfolder or a linked extension folder makes the install fail without writing through the
// link. An official archive whose folder name matches an existing built-in extension is refused,
// even with scope "user".
TEST(ExtensionZipInstall, MergesIntoAnExistingFolderButNeverABuiltInOneOrThroughLinks) {
  Installation i;
  const fs::path dir = make_extension(i.user_tp() / "e", "old");
  write_file(dir / "keep.js", "kept");
  const std::string zip = make_zip({{"e/manifest.json", kGithub}, {"e/sub/new.js", "new"}});
  const Json args{{"bytes", bytes_of(zip)}, {"filename", "e.zip"}, {"scope", "user"}, {"version", i.item()}};
  ASSERT_TRUE(call(i.app, "install_extension_zip_from_bytes", args).ok);
  EXPECT_EQ(files_below(dir), (std::vector<std::string>{"keep.js", "manifest.json", "sub/new.js"}));
  EXPECT_EQ(read_file(dir / "manifest.json"), kGithub);

  // A link inside the folder is not followed.
  const fs::path outside = i.launcher.scratch("outside");
  fs::create_directories(outside);
  fs::remove_all(dir / "sub");
  fs::create_directory_symlink(outside, dir / "sub");
  // Only failure is checked here, not the message; the empty outside folder shows nothing went
  // through the link.
  EXPECT_FALSE(call(i.app, "install_extension_zip_from_bytes", args).ok);
  EXPECT_TRUE(fs::is_empty(outside));
  // Nor is a link in the extension folder's place.
  fs::remove_all(dir);
  fs::create_directory_symlink(outside, dir);
  EXPECT_EQ(error_of(call(i.app, "install_extension_zip_from_bytes", args)), "扩展目录 e 是符号链接，已拒绝写入");
  EXPECT_TRUE(fs::is_empty(outside));

  // A built-in extension is never overwritten by an archive.
  const fs::path own = make_extension(i.builtin() / "e", "shipped");
  const std::string official = make_zip({{"e/manifest.json", kOfficial}});
  EXPECT_EQ(error_of(call(i.app, "install_extension_zip_from_bytes",
                          Json{{"bytes", bytes_of(official)}, {"filename", "e.zip"}, {"scope", "user"}, {"version", i.item()}})),
            "内置扩展 e 已存在，压缩包不能覆盖内置扩展");
  EXPECT_EQ(read_file(own / "manifest.json"), "shipped");
}

// With repair on, the bytes command records the refusal only in the Git log lines, with a "! "
// prefix. The path command writes it only to the general log. With repair off, neither shows
// anything. The install itself succeeds in all three cases.
TEST(ExtensionZipInstall, AFailedGitStepIsReportedButDoesNotFailTheInstall) {
  // auto_update without a home page: not official, and the repair refuses it.
  const std::string zip = make_zip({{"e/manifest.json", R"({"auto_update":true})"}});
  const std::string refusal = "该扩展 manifest.json 中未定义 homePage，无法定位远程仓库。";
  {
    Installation i(true);
    LogCapture log;
    ASSERT_TRUE(call(i.app, "install_extension_zip_from_bytes",
                     Json{{"bytes", bytes_of(zip)}, {"filename", "e.zip"}, {"scope", "user"}, {"version", i.item()}}).ok);
    EXPECT_EQ(git_log_lines(i.app), (std::vector<std::string>{"! 自动修复 Git 环境失败: " + refusal}));
    EXPECT_EQ(log.text().find("自动修复 Git 环境失败"), std::string::npos);
  }
  {
    Installation i(true);
    LogCapture log;
    ASSERT_TRUE(call(i.app, "install_extension_zip",
                     Json{{"zipPath", i.archive("e.zip", zip).string()}, {"scope", "user"}, {"version", i.item()}}).ok);
    EXPECT_TRUE(git_log_lines(i.app).empty());
    EXPECT_NE(log.text().find("自动修复 Git 环境失败: " + refusal), std::string::npos);
  }
  {
    Installation i(false);
    ASSERT_TRUE(call(i.app, "install_extension_zip_from_bytes",
                     Json{{"bytes", bytes_of(zip)}, {"filename", "e.zip"}, {"scope", "user"}, {"version", i.item()}}).ok);
    EXPECT_TRUE(git_log_lines(i.app).empty());
  }
}
