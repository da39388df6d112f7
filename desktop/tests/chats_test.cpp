// Chats through the real dispatcher: the character-folder tree, the lines
// of one chat file as messages, best-effort deletes.
#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"
#include "support/user_data_fixture.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::failed;
using testing::ok;
using testing::set_modified;
using testing::write_file;

// Wraps the chat commands; chats() is the root that holds one folder per character.
class Chats : public testing::UserDataTest {
 protected:
  testing::Answer read_chat(const std::string& folder, const std::string& file) {
    return call("read_chat", {{"charFolder", folder}, {"fileName", file}});
  }
  // Writes text to chats()/folder/file, creating the parents as needed, and returns that path.
  fs::path chat(const std::string& folder, const std::string& file, const std::string& text = "") {
    write_file(chats() / folder / file, text);
    return chats() / folder / file;
  }
};

// A chats root that does not exist lists as an empty array, not as an error.
TEST_F(Chats, MissingChatsFolderIsAnEmptyList) { EXPECT_EQ(call("list_chats"), ok(Json::array())); }

// Only real top-level folders with an entry ending in ".jsonl" in any case are listed; the link,
// the loose file and a folder holding only notes are left out.
TEST_F(Chats, TreeNamesFoldersAndOrdersThemAndTheirFiles) {
  // 1'704'067'200 s plus 5'000'000 ns gives modifiedMs 1'704'067'200'005.
  set_modified(chat("default_Alice", "a.jsonl", "{}"), 1'704'067'200, 5'000'000);
  // With -1 as its time, the entry later reports modifiedMs as null and sorts last.
  set_modified(chat("default_Alice", "b.JSONL"), -1);
  set_modified(chat("default_Alice", "c.jsonl"), 1'704'067'200, 5'000'000);
  chat("default_Alice", "notes.txt");
  set_modified(chat("Default_Bob", "x.jsonl"), 10);
  set_modified(chat("default_", "y.jsonl"), 10);
  chat("OnlyNotes", "notes.txt");
  fs::create_directories(chats() / "carl/sub.jsonl");
  set_modified(chats() / "carl/sub.jsonl", 20);
  fs::create_symlink(chats() / "default_Alice", chats() / "linked");
  write_file(chats() / "loose.jsonl", "");

  const auto answer = call("list_chats");
  ASSERT_TRUE(answer.ok) << answer;
  const auto tree = Json::parse(answer.json);
  std::vector<std::pair<std::string, std::string>> folders;
  // The "default_" prefix is dropped only in that exact case: "Default_Bob" keeps its name and
  // "default_" becomes "".
  for (const auto& c : tree) folders.emplace_back(c["charFolder"], c["charName"]);
  // By display name ignoring case: "", "alice", "carl", "default_bob".
  EXPECT_EQ(folders, (std::vector<std::pair<std::string, std::string>>{
                         {"default_", ""},
                         {"default_Alice", "Alice"},
                         {"carl", "carl"},
                         {"Default_Bob", "Default_Bob"}}));
  ASSERT_EQ(tree.size(), 4u);

  // Newest first, no time counting as 0; the two of one time keep the
  // listing's order, so they are compared as a set.
  const auto& alice = tree[1]["files"];
  ASSERT_EQ(alice.size(), 3u);
  EXPECT_EQ((std::set<std::string>{alice[0]["fileName"], alice[1]["fileName"]}),
            (std::set<std::string>{"a.jsonl", "c.jsonl"}));
  // 1'704'067'200 s is 1'704'067'200'000 ms, and the 5'000'000 ns add 5 ms.
  EXPECT_EQ(alice[0]["modifiedMs"], 1'704'067'200'005);
  EXPECT_EQ(alice[2], Json::parse(R"({"fileName":"b.JSONL","charFolder":"default_Alice",
                                      "size":0,"modifiedMs":null})"));
  // A time of 10 s becomes 10000 ms; an empty file has size 0.
  EXPECT_EQ(tree[3]["files"], Json::parse(R"([{"fileName":"x.jsonl","charFolder":"Default_Bob",
                                               "size":0,"modifiedMs":10000}])"));
  // An entry named sub.jsonl is listed even though it is a directory.
  EXPECT_EQ(tree[2]["files"][0]["fileName"], "sub.jsonl");
}

// Lines are split on \n with \r dropped. Blank, whitespace-only, unparseable and non-object lines
// are skipped, as are objects whose mes is missing or empty.
TEST_F(Chats, LinesBecomeMessages) {
  chat("default_Ann", "c.jsonl",
       "{\"user_name\":\"You\",\"character_name\":\"Ann\",\"create_date\":\"2024-01-01\"}\r\n"
       "{\"name\":\"Ann\",\"mes\":\"Hello\",\"is_user\":false,\"send_date\":\"2024-01-01 10:00\"}\r\n"
       "\r\n"
       "   \n"
       "{not json\n"
       "{\"name\":\"You\",\"mes\":\"\",\"is_user\":true}\n"
       "[\"mes\",\"array\"]\n"
       "{\"mes\":\"Hi\",\"is_user\":\"true\",\"send_date\":1704067200000}\n"
       "{\"name\":7,\"mes\":\"note\",\"is_system\":true,\"send_date\":null}");
  // A non-string name becomes "", a non-boolean flag false, and a non-string send_date null.
  EXPECT_EQ(read_chat("default_Ann", "c.jsonl"), ok(Json::parse(R"([
    {"name":"Ann","mes":"Hello","isUser":false,"isSystem":false,"sendDate":"2024-01-01 10:00"},
    {"name":"","mes":"Hi","isUser":false,"isSystem":false,"sendDate":null},
    {"name":"","mes":"note","isUser":false,"isSystem":true,"sendDate":null}])")));
}

// The first line is not skipped as a header just for being first; with mes text it is a message,
// and the upper-case .JSONL name reads too.
TEST_F(Chats, FirstLineWithTextIsAMessageToo) {
  chat("a", "c.JSONL", "{\"mes\":\"first\",\"is_user\":true}\n{\"mes\":\"second\"}\n");
  EXPECT_EQ(read_chat("a", "c.JSONL"), ok(Json::parse(R"([
    {"name":"","mes":"first","isUser":true,"isSystem":false,"sendDate":null},
    {"name":"","mes":"second","isUser":false,"isSystem":false,"sendDate":null}])")));
}

// Invalid UTF-8 fails the whole read rather than dropping the line, and a directory gives the
// EISDIR text.
TEST_F(Chats, UnreadableFilesFailTheRead) {
  // A lone \xE9 byte is not valid UTF-8.
  chat("a", "latin1.jsonl", "{\"mes\":\"caf\xE9\"}");
  fs::create_directories(chats() / "a/folder.jsonl");
  EXPECT_EQ(read_chat("a", "latin1.jsonl"), failed("文件内容不是有效的 UTF-8 文本"));
  EXPECT_EQ(read_chat("a", "missing.jsonl"), failed("文件不存在"));
  EXPECT_EQ(read_chat("a", "folder.jsonl"),
            failed(std::make_error_code(std::errc::is_a_directory).message()));
}

// Each item is tried in turn. Missing files pass silently, extra keys are ignored, a two-item
// array is read as folder then file, and paths leaving the chats root are rejected.
TEST_F(Chats, DeleteGoesOnPastMissingAndHostileItems) {
  chat("default_Ann", "keep.jsonl");
  chat("default_Ann", "drop.jsonl");
  write_file(chats() / "outside.jsonl", "");
  const Json items = Json::parse(R"([
    {"charFolder":"default_Ann","fileName":"gone.jsonl"},
    {"charFolder":"..","fileName":"outside.jsonl"},
    {"charFolder":"default_Ann","fileName":"drop.jsonl","extra":1},
    ["default_Ann","../../outside.jsonl"]])");
  EXPECT_EQ(call("delete_chats", {{"items", items}}),
            failed("路径不合法: ../outside.jsonl\n路径不合法: default_Ann/../../outside.jsonl"));
  EXPECT_FALSE(fs::exists(chats() / "default_Ann/drop.jsonl"));
  EXPECT_TRUE(fs::exists(chats() / "default_Ann/keep.jsonl"));
  EXPECT_TRUE(fs::exists(chats() / "outside.jsonl"));
  // Deleting from a folder that does not exist still succeeds.
  EXPECT_EQ(call("delete_chats", {{"items", Json::parse(R"([{"charFolder":"a","fileName":"b"}])")}}),
            ok());
}

// The items' shape is checked before any delete, so one item missing a key fails the call and even
// the valid first item survives.
TEST_F(Chats, AnItemWithoutBothKeysRefusesTheWholeCall) {
  chat("default_Ann", "drop.jsonl");
  const auto answer = call("delete_chats", {{"items", Json::parse(R"([
    {"charFolder":"default_Ann","fileName":"drop.jsonl"},{"charFolder":"default_Ann"}])")}});
  EXPECT_FALSE(answer.ok);
  // The error text names the missing key.
  EXPECT_NE(answer.json.find("missing field `fileName`"), std::string::npos) << answer;
  EXPECT_TRUE(fs::exists(chats() / "default_Ann/drop.jsonl"));
}

}  // namespace
}  // namespace mbl
