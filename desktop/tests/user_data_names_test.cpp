// What every user-data command shares: the name rule (through the real
// dispatcher), the flat-folder listing and its order, the folders under the
// data root of either data mode.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/user_data_fixture.h"
#include "userdata/file_listing.h"
#include "userdata/unicode_case.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::failed;
using testing::ok;
using testing::set_modified;
using testing::write_file;

// Adds nothing to testing::UserDataTest, so these tests use its call, characters(), scratch and
// launcher_ under their own suite name.
class UserDataNames : public testing::UserDataTest {};

// Every case must fail with its own text. Afterwards no default-user folder may exist, so each
// command checks its names before it creates or opens anything under the data root.
TEST_F(UserDataNames, RefusedNamesAreAnsweredBeforeAnythingIsTouched) {
  using namespace std::string_literals;
  // Card payloads use the key "fileName". The byte-import payloads built by the next lambda use
  // "filename" with a lowercase n, so each command reads its own key.
  const auto card = [](std::string name) { return Json{{"fileName", name}}; };
  const auto bytes = [](std::string name) {
    return Json{{"filename", name}, {"bytes", Json::array({1, 2})}};
  };
  const auto chat = [](std::string folder, std::string file) {
    return Json{{"charFolder", folder}, {"fileName", file}};
  };
  struct Case {
    std::string command;
    Json payload;
    std::string_view error;
  };
  // Blank names are refused as empty, path-like names as invalid, and anything else without the
  // exact extension as unsupported. "x\0.png"s uses the string-literal suffix so the NUL stays
  // inside the name; a plain literal would stop at "x". "x.png " is refused by the extension test
  // rather than trimmed, while "  " counts as empty.
  const Case cases[] = {
      {"read_character_card_png", card("  "), "文件名不能为空"},
      {"read_character_card_png", card(""), "文件名不能为空"},
      {"read_character_card_png", card("a/b.png"), "文件名不合法"},
      {"read_character_card_png", card("a\\b.png"), "文件名不合法"},
      {"read_character_card_png", card("..x.png"), "文件名不合法"},
      {"read_character_card_png", card("x..png"), "文件名不合法"},
      {"read_character_card_png", card(".."), "文件名不合法"},
      {"read_character_card_png", card("."), "文件名不合法"},
      {"read_character_card_png", card("/etc/passwd.png"), "文件名不合法"},
      {"read_character_card_png", card("C:x.png"), "文件名不合法"},
      {"read_character_card_png", card("C:\\x.png"), "文件名不合法"},
      {"read_character_card_png", card("x\0.png"s), "文件名不合法"},
      {"read_character_card_png", card("x.txt"), "仅支持 .png 文件"},
      {"read_character_card_png", card("x.png.bak"), "仅支持 .png 文件"},
      {"read_character_card_png", card("x.png "), "仅支持 .png 文件"},
      {"import_character_card_from_bytes", bytes(" \t"), "文件名不能为空"},
      {"import_character_card_from_bytes", bytes("sub/x.png"), "文件名不合法"},
      {"import_character_card_from_bytes", bytes("/tmp/x.png"), "文件名不合法"},
      {"import_character_card_from_bytes", bytes("x.jpg"), "只支持导入 png 格式的角色卡"},
      {"import_character_card", Json{{"sourcePath", " \n"}}, "源路径不能为空"},
      {"read_world_info", card("a.json.bak"), "仅支持 .json 文件"},
      {"read_world_info", card("../a.json"), "文件名不合法"},
      {"import_world_info_from_bytes", bytes("x.txt"), "只支持导入 json 格式的世界书"},
      {"import_world_info_from_bytes", bytes("..\\x.json"), "文件名不合法"},
      {"import_world_info", Json{{"sourcePath", ""}}, "源路径不能为空"},
      {"read_chat", chat("..", "a.jsonl"), "角色目录名不合法"},
      {"read_chat", chat("", "a.jsonl"), "角色目录名不合法"},
      {"read_chat", chat("a/b", "a.jsonl"), "角色目录名不合法"},
      {"read_chat", chat("Alice", ""), "文件名不合法"},
      {"read_chat", chat("Alice", "../a.jsonl"), "文件名不合法"},
      {"read_chat", chat("Alice", "chat.json"), "仅支持 .jsonl 文件"},
  };
  // The command and payload are streamed after a failure, so a mismatch names the case that broke
  // among the 31.
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, c.payload), failed(c.error)) << c.command << " " << c.payload;
  // No command above made the default user's folder, not even the ones whose names passed the
  // blank test.
  EXPECT_FALSE(fs::exists(launcher_.data() / "qv_data/default-user"));
}

// Accepted names reach the disk unchanged. The upper-case extension passes because the .png test
// ignores case, and a bare ".png", a leading space and the non-ASCII İ are all kept as sent.
TEST_F(UserDataNames, NamesThatPassAreUsedAsSent) {
  for (const char* name : {"Card.PNG", ".png", " spaced.png", "İ.png"})
    EXPECT_EQ(call("import_character_card_from_bytes",
                   {{"filename", name}, {"bytes", Json::array({7})}}),
              ok())
        << name;
  // Each file must hold exactly the one byte 7 that its import sent.
  for (const char* name : {"Card.PNG", ".png", " spaced.png", "İ.png"})
    EXPECT_EQ(testing::read_file(characters() / name), "\x07") << name;
}

// unicode_lower applies full Unicode case mapping, not a byte-wise ASCII one. İ grows into i plus
// a combining dot, and the last Σ of a word turns into the final form ς.
TEST(UnicodeLower, FollowsTheFullRules) {
  EXPECT_EQ(unicode_lower("CARD.PNG"), "card.png");
  EXPECT_EQ(unicode_lower("ÄÖÜ"), "äöü");
  EXPECT_EQ(unicode_lower("İ"), "i\u0307");  // one letter becomes two
  EXPECT_EQ(unicode_lower("ΣΑΣ"), "σας");    // final sigma
}

// The comparison is on the lowered forms as bytes, and ties keep their input order. "a" (index 4)
// and "A" (index 6) both lower to "a", so "a" stays first. "C" lowers to "c" and lands between "b"
// and "e".
TEST(UserFileOrder, IgnoresCaseComparesBytesAndKeepsTies) {
  std::vector<std::string> names{"b", "É", "z", "C", "a", "ab", "A", "e"};
  sort_ignoring_case(names, [](const std::string& s) -> const std::string& { return s; });
  // "é" is above every ASCII letter as bytes; "A" ties with "a" and stays after it.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "A", "ab", "b", "C", "e", "z", "É"}));
}

// Only regular files whose valid UTF-8 name ends in ".png", ignoring case, are listed. The bare
// ".png" and "png", the text file, the folder, both links, the FIFO and the non-UTF-8 name are all
// left out, and the rest come back in case-ignoring byte order.
TEST_F(UserDataNames, CardListingKeepsOnlyRegularFilesOfTheExtension) {
  for (const char* name : {"b.png", "C.png", "a.png", "x.PNG", "a.png.png", "é.png", ".png",
                           "notes.txt", "png"})
    write_file(characters() / name, "1234");
  // 0xFF can never start a UTF-8 sequence, so this name cannot be turned into the answer's text.
  write_file(characters() / "\xff.png", "invalid name");
  fs::create_directories(characters() / "folder.png");
  // The link points at a listed regular file and is still left out, so listing does not follow
  // links.
  fs::create_symlink(characters() / "a.png", characters() / "link.png");
  // Dangling link.
  fs::create_symlink(characters() / "gone", characters() / "dead.png");
  // ASSERT stops the test if the FIFO cannot be made, because the expected list would then prove
  // nothing about special files.
  ASSERT_EQ(::mkfifo((characters() / "pipe.png").c_str(), 0600), 0);

  const auto answer = call("list_character_card_pngs");
  ASSERT_TRUE(answer.ok) << answer;
  std::vector<std::string> names;
  for (const auto& file : Json::parse(answer.json)) names.push_back(file["fileName"]);
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "a.png.png", "b.png", "C.png", "x.PNG",
                                             "é.png"}));
}

// modifiedMs is seconds × 1000 plus whole milliseconds of the nanoseconds: 1,700,000,000 s and
// 123,456,789 ns give 1700000000123. A time a day before the epoch is answered with null rather
// than a negative number, while the epoch itself gives 0.
TEST_F(UserDataNames, ListedTimesAndSizesComeFromTheListing) {
  write_file(characters() / "new.png", "12345");
  write_file(characters() / "old.png", "");
  write_file(characters() / "epoch.png", "");
  set_modified(characters() / "new.png", 1'700'000'000, 123'456'789);
  set_modified(characters() / "old.png", -86'400, 500'000'000);
  set_modified(characters() / "epoch.png", 0);
  EXPECT_EQ(call("list_character_card_pngs"),
            ok(Json::parse(R"([{"fileName":"epoch.png","size":0,"modifiedMs":0},
                               {"fileName":"new.png","size":5,"modifiedMs":1700000000123},
                               {"fileName":"old.png","size":0,"modifiedMs":null}])")));
}

// If the folder is missing, both listings answer the fixed code. If a file stands where the folder
// should be, the answer is the system's own not-a-directory message, taken from std::errc so the
// text matches this platform.
TEST_F(UserDataNames, MissingFolderIsDirNotFoundAndAFileIsTheSystemsError) {
  EXPECT_EQ(call("list_character_card_pngs"), failed("DIR_NOT_FOUND"));
  EXPECT_EQ(call("list_world_infos"), failed("DIR_NOT_FOUND"));
  write_file(characters(), "not a folder");
  EXPECT_EQ(call("list_character_card_pngs"),
            failed(std::make_error_code(std::errc::not_a_directory).message()));
}

TEST_F(UserDataNames, LocalDataModeMovesEveryFolderIntoTheInstallation) {
  const fs::path installation = scratch("bell");
  write_file(launcher_.data() / "config.json",
             Json{{"dataMode", "local"},
                  {"mossbell",
                   {{"version",
                     {{"path", installation.string()}, {"version", "1.12.0"},
                      {"hasNodeModules", false}}}}}}
                 .dump());
  const fs::path user = installation / "data/default-user";
  write_file(user / "characters/local.png", "");
  write_file(user / "worlds/local.json", "{}");
  write_file(user / "chats/default_Ann/c.jsonl", "");
  write_file(characters() / "global.png", "");

  // EXPECT rather than ASSERT, so a failed listing prints its answer and the parse still runs.
  const auto names = [&](const std::string& command) {
    const auto answer = call(command);
    EXPECT_TRUE(answer.ok) << answer;
    return Json::parse(answer.json);
  };
  EXPECT_EQ(names("list_character_card_pngs")[0]["fileName"], "local.png");
  EXPECT_EQ(names("list_world_infos")[0]["fileName"], "local.json");
  EXPECT_EQ(names("list_chats")[0]["charName"], "Ann");
}

}  // namespace
}  // namespace mbl
