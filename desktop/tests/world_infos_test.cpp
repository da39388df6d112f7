// World-info files through the real dispatcher: the twins of the card
// commands with their own folder, extension and texts, read as UTF-8 text.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/user_data_fixture.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::byte_list;
using testing::failed;
using testing::ok;
using testing::read_file;
using testing::write_file;

// Each helper sends one world-info command through the fixture's call; the byte import passes the
// content as a byte list rather than as text.
class WorldInfos : public testing::UserDataTest {
 protected:
  testing::Answer read_world(const std::string& name) {
    return call("read_world_info", {{"fileName", name}});
  }
  testing::Answer import_path(const fs::path& source) {
    return call("import_world_info", {{"sourcePath", source.string()}});
  }
  testing::Answer import_bytes(const std::string& name, std::string_view bytes) {
    return call("import_world_info_from_bytes", {{"filename", name}, {"bytes", byte_list(bytes)}});
  }
};

TEST_F(WorldInfos, ReadGivesUtf8TextWithItsByteOrderMark) {
  write_file(worlds() / "bom.json", "\xEF\xBB\xBF{\"entries\":{}}");
  // The lone 0xE9 byte is not valid UTF-8, so reading this file fails while the byte order mark
  // above comes back unchanged.
  write_file(worlds() / "legacy.json", "{\"name\":\"caf\xE9\"}");
  EXPECT_EQ(read_world("bom.json"), ok("\xEF\xBB\xBF{\"entries\":{}}"));
  EXPECT_EQ(read_world("legacy.json"), failed("文件内容不是有效的 UTF-8 文本"));
  EXPECT_EQ(read_world("missing.json"), failed("文件不存在"));
}

TEST_F(WorldInfos, ImportsUseTheirOwnTexts) {
  write_file(scratch("Lore.JSON"), "{}");
  write_file(scratch("lore.txt"), "{}");
  // The extension check ignores case, so Lore.JSON is accepted and lore.txt is not; importing the
  // same name again fails instead of overwriting.
  EXPECT_EQ(import_path(scratch("lore.txt")), failed("只支持导入 json 格式的世界书文件"));
  ASSERT_EQ(import_path(scratch("Lore.JSON")), ok());
  EXPECT_EQ(import_path(scratch("Lore.JSON")), failed("同名世界书文件已存在，请重命名后再导入"));

  // The byte import does not parse content, and its duplicate text differs from the path import's.
  ASSERT_EQ(import_bytes("notes.json", "not json at all"), ok());
  EXPECT_EQ(import_bytes("notes.json", "{}"), failed("同名世界书已存在，请重命名后再导入"));
  EXPECT_EQ(read_file(worlds() / "notes.json"), "not json at all");
}

TEST_F(WorldInfos, ListAndDeleteWorkOnTheWorldsFolderOnly) {
  // Before any file is written the worlds folder does not exist yet.
  EXPECT_EQ(call("list_world_infos"), failed("DIR_NOT_FOUND"));
  for (const char* name : {"b.JSON", "a.json", "card.png", "c.jsonl"}) write_file(worlds() / name, "{}");
  write_file(characters() / "x.json", "{}");
  const auto listed = Json::parse(call("list_world_infos").json);
  // Only .json names in any case are listed, sorted by name; card.png, c.jsonl and the characters
  // folder are skipped.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["fileName"], "a.json");
  EXPECT_EQ(listed[1]["fileName"], "b.JSON");

  // Names before the rejected .. are already deleted when the call fails, including the non-json
  // card.png.
  EXPECT_EQ(call("delete_world_infos", {{"fileNames", {"a.json", "card.png", "..", "gone.json"}}}),
            failed("文件名不合法: .."));
  EXPECT_FALSE(fs::exists(worlds() / "a.json"));
  EXPECT_FALSE(fs::exists(worlds() / "card.png"));
  EXPECT_TRUE(fs::exists(characters() / "x.json"));
}

}  // namespace
}  // namespace mbl
