/*
 * Checks the compact JSON writers for result records. write_record and write_records emit every
 * field in a fixed order, with unset optionals as null, and tool_info_both wraps an optional
 * system record and an optional local tool record.
 */
#include <gtest/gtest.h>

#include <limits>

#include "types/results.h"

namespace mbl {
namespace {

TEST(ResultWriting, EveryRecordWritesAllKeysInOrder) {
  // Numbers are written as given: a size at the unsigned 64-bit maximum, a negative modifiedMs,
  // and a double progress that keeps its .0. NaN has no JSON form, so it is written as null. An
  // empty ExtensionInfo manifest writes all six of its fields as null rather than leaving them
  // out.
  const std::pair<std::string, std::string> cases[] = {
      {write_record(ChatMessage{"Alice", "hi\n", true, false, std::nullopt}),
       R"({"name":"Alice","mes":"hi\n","isUser":true,"isSystem":false,"sendDate":null})"},
      {write_record(ChatMessage{"", "", false, true, "2024-01-01"}),
       R"({"name":"","mes":"","isUser":false,"isSystem":true,"sendDate":"2024-01-01"})"},
      {write_records(std::vector<UserFileInfo>{{"a.png", 10, std::nullopt}, {"b.json", 0, -5}}),
       R"([{"fileName":"a.png","size":10,"modifiedMs":null},{"fileName":"b.json","size":0,"modifiedMs":-5}])"},
      {write_record(CharacterChats{"Bob", "Bob B", {}}),
       R"({"charFolder":"Bob","charName":"Bob B","files":[]})"},
      {write_record(CharacterChats{
           "Bob", "Bob", {{"c.jsonl", "Bob", 18446744073709551615u, 1700000000000}}}),
       R"({"charFolder":"Bob","charName":"Bob","files":[{"fileName":"c.jsonl","charFolder":"Bob",)"
       R"("size":18446744073709551615,"modifiedMs":1700000000000}]})"},
      {write_record(ExtensionInfo{"third-party/x", {}, "/e/x", true, false, "user", true}),
       R"({"id":"third-party/x","manifest":{"display_name":null,"author":null,"version":null,)"
       R"("homePage":null,"auto_update":null,"minimum_client_version":null},"dir_path":"/e/x",)"
       R"("enabled":true,"is_system":false,"scope":"user","has_git":true})"},
      {write_record(InstalledVersionInfo{"1.12.0", true, false}),
       R"({"version":"1.12.0","hasNodeModules":true,"isLink":false})"},
      {write_record(MigrationSource{"/a", "/a/data", "1.0", "A [1.0]"}),
       R"({"bellPath":"/a","dataPath":"/a/data","version":"1.0","display":"A [1.0]"})"},
      {write_record(MigrationConflict{"chats/x", "/s/chats/x", "/d/chats/x", "S", 3, "chats"}),
       R"({"relPath":"chats/x","sourceFullPath":"/s/chats/x","destFullPath":"/d/chats/x",)"
       R"("sourceDisplay":"S","size":3,"category":"chats"})"},
      {write_record(MigrationProgress{1, 2, "x", false, std::nullopt}),
       R"({"done":1,"total":2,"current":"x","finished":false,"error":null})"},
      {write_record(InstallProgress{"downloading", 100.0, "1.50 MB"}),
       R"({"status":"downloading","progress":100.0,"log":"1.50 MB"})"},
      {write_record(InstallProgress{"x", 12.5, ""}), R"({"status":"x","progress":12.5,"log":""})"},
      {write_record(InstallProgress{"x", std::numeric_limits<double>::quiet_NaN(), ""}),
       R"({"status":"x","progress":null,"log":""})"},
      {write_record(GitInfo{std::nullopt, std::nullopt, "none"}),
       R"({"version":null,"path":null,"source":"none"})"},
      {write_record(NodeInfo{"v20.1.0", "/usr/bin/node", "system"}),
       R"({"version":"v20.1.0","path":"/usr/bin/node","source":"system"})"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

// system comes before local whichever side is present, and a missing side is written as null, not
// left out.
TEST(ResultWriting, BothResultHasSystemThenLocalAndNullForAMissingSide) {
  EXPECT_EQ(
      write_compact(tool_info_both(GitInfo{"2.40", "/usr/bin/git", "system"}, std::nullopt)),
      R"({"system":{"version":"2.40","path":"/usr/bin/git","source":"system"},"local":null})");
  EXPECT_EQ(write_compact(tool_info_both(std::nullopt, NodeInfo{"v20", "/d/node", "local"})),
            R"({"system":null,"local":{"version":"v20","path":"/d/node","source":"local"}})");
}

}  // namespace
}  // namespace mbl
