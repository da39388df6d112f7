// Character cards and read_local_file through the real dispatcher: cards
// are opaque files, imports never overwrite and leave no half file, reads
// never hang on something that is not a regular file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/user_data_fixture.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::byte_list;
using testing::CardText;
using testing::failed;
using testing::ok;
using testing::png_card;
using testing::read_file;
using testing::write_file;

// The failure text every import returns when its target name is already taken in the characters
// folder, whether by a card or by a link.
constexpr std::string_view kCardExists = "同名角色卡已存在，请重命名后再导入";
// Minimal card JSON that png_card embeds; it matters only as bytes that must come back unchanged.
const std::string kCardJson = R"({"name":"Ann","data":{"name":"Ann"}})";

// Writes larger than `bytes` fail with EFBIG (the signal that would end the
// process is ignored meanwhile): a write failure even for root.
class FileSizeLimit {
 public:
  // The old limit is saved before the change so the destructor can restore it. SIGXFSZ is ignored
  // so that an oversized write returns EFBIG instead of killing the test process.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit shrinks; keeping rlim_max lets the destructor raise the soft limit back
    // without privilege.
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is restored before the signal handling, so no oversized write can meet the old
  // SIGXFSZ disposition while the small limit is still in force.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  // The file size limit in force before construction.
  rlimit saved_{};
  // The SIGXFSZ disposition that the constructor replaced.
  sighandler_t previous_{};
};

// Wraps each card command of the dispatcher. The parameter keys differ from command to command
// (filename, sourcePath, fileName, path) and must be spelled exactly.
class CharacterCards : public testing::UserDataTest {
 protected:
  // The bytes travel as a JSON list of byte values built by byte_list.
  testing::Answer import_bytes(const std::string& name, std::string_view bytes) {
    return call("import_character_card_from_bytes", {{"filename", name}, {"bytes", byte_list(bytes)}});
  }
  testing::Answer import_path(const fs::path& source) {
    return call("import_character_card", {{"sourcePath", source.string()}});
  }
  testing::Answer read_card(const std::string& name) {
    return call("read_character_card_png", {{"fileName", name}});
  }
  testing::Answer read_local(const fs::path& path) {
    return call("read_local_file", {{"path", path.string()}});
  }
};

// Three PNG text-chunk forms plus a file that is not a PNG at all: every one is stored and
// returned byte for byte, without parsing.
TEST_F(CharacterCards, ImportedBytesAreListedAndReadBackUnchanged) {
  const std::pair<std::string, std::string> cards[] = {
      {"plain.png", png_card(kCardJson)},
      {"compressed.png", png_card(kCardJson, CardText::compressed)},
      {"international.png", png_card(kCardJson, CardText::international)},
      {"not-a-png.png", "just text"},
  };
  for (const auto& [name, bytes] : cards) ASSERT_EQ(import_bytes(name, bytes), ok()) << name;
  for (const auto& [name, bytes] : cards) {
    // The read answers with the stored bytes as a byte list, equal to what was imported.
    EXPECT_EQ(read_card(name), ok(byte_list(bytes))) << name;
    EXPECT_EQ(read_file(characters() / name), bytes) << name;
  }
  // Only the first entry is checked: compressed.png, whose size is its stored byte count.
  const auto listed = Json::parse(call("list_character_card_pngs").json);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0]["fileName"], "compressed.png");
  EXPECT_EQ(listed[0]["size"], cards[1].second.size());
}

TEST_F(CharacterCards, PathImportCreatesTheFolderAndNeverOverwrites) {
  const fs::path source = scratch("Card.PNG");
  write_file(source, png_card(kCardJson));
  // The characters folder does not exist yet, so listing fails and the path import must create the
  // folder itself.
  EXPECT_EQ(call("list_character_card_pngs"), failed("DIR_NOT_FOUND"));
  ASSERT_EQ(import_path(source), ok());
  // The upper-case ".PNG" extension is accepted, and the stored name keeps the source's case.
  EXPECT_EQ(Json::parse(call("list_character_card_pngs").json)[0]["fileName"], "Card.PNG");

  // The same name with new content is refused, and the stored file stays byte for byte the first
  // version.
  write_file(source, "second version");
  EXPECT_EQ(import_path(source), failed(kCardExists));
  EXPECT_EQ(read_file(characters() / "Card.PNG"), png_card(kCardJson));
}

TEST_F(CharacterCards, BytesImportNeverOverwritesNorFollowsALink) {
  ASSERT_EQ(import_bytes("a.png", "first"), ok());
  EXPECT_EQ(import_bytes("a.png", "second"), failed(kCardExists));
  EXPECT_EQ(read_file(characters() / "a.png"), "first");

  const fs::path outside = scratch("outside.png");
  // A dangling link already holds "link.png"; the import must count the name as taken rather than
  // write through the link.
  fs::create_symlink(outside, characters() / "link.png");
  EXPECT_EQ(import_bytes("link.png", "x"), failed(kCardExists));
  // Importing a file from inside the folder onto its own name is a clash, not a copy onto itself.
  EXPECT_EQ(import_path(characters() / "a.png"), failed(kCardExists));
  // Nothing was created at the link's target, so no write followed the link.
  EXPECT_FALSE(fs::exists(outside));
}

// The source must carry a png extension in any case and must be, or link to, an existing regular
// file.
TEST_F(CharacterCards, PathImportChecksItsSource) {
  // In std::filesystem terms a file named ".png" has an empty extension, so the path import
  // refuses it as not png.
  const fs::path dot_png = scratch("only") / ".png";
  write_file(dot_png, "x");
  write_file(scratch("card.jpg"), "x");
  fs::create_directories(scratch("folder.png"));
  fs::create_symlink(scratch("card.jpg"), scratch("link-to-jpg.png"));
  const fs::path fifo = scratch("pipe.png");
  // Opening a FIFO for reading would block, so the source must be refused by its type before any
  // read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EQ(import_path(dot_png), failed("只支持导入 png 格式的角色卡"));
  EXPECT_EQ(import_path(scratch("card.jpg")), failed("只支持导入 png 格式的角色卡"));
  EXPECT_EQ(import_path(scratch("missing.png")), failed("源文件不存在或不是文件"));
  EXPECT_EQ(import_path(scratch("folder.png")), failed("源文件不存在或不是文件"));
  EXPECT_EQ(import_path(fifo), failed("源文件不存在或不是文件"));
  // A link is followed: its own name counts, the target's content is copied.
  ASSERT_EQ(import_path(scratch("link-to-jpg.png")), ok());
  // The target's content "x" was copied under the link's own name.
  EXPECT_EQ(read_file(characters() / "link-to-jpg.png"), "x");
  // The bytes import checks the name it is given, where ".png" passes.
  EXPECT_EQ(import_bytes(".png", "x"), ok());
}

// Under a 4096-byte file limit both imports fail partway through writing. No partial big.png may
// remain, or the retry would hit the name clash.
TEST_F(CharacterCards, FailedImportRemovesItsHalfFileSoARetryWorks) {
  // 256 KiB, far over the 4096-byte limit, so the write fails after some bytes have landed.
  const std::string big(256 * 1024, 'c');
  write_file(scratch("big.png"), big);
  // The folder is created beforehand so that the failure comes from the write, not from creating
  // the directory.
  fs::create_directories(characters());
  {
    const FileSizeLimit limit(4096);
    // The expected messages end in the system's EFBIG text, taken from std::errc::file_too_large.
    const auto too_large = std::make_error_code(std::errc::file_too_large).message();
    EXPECT_EQ(import_bytes("big.png", big), failed("写入文件失败: " + too_large));
    EXPECT_EQ(import_path(scratch("big.png")), failed("复制文件失败: " + too_large));
  }
  // The limit has been lifted here; the file must be absent before the retry, which then stores
  // the full content.
  EXPECT_FALSE(fs::exists(characters() / "big.png"));
  ASSERT_EQ(import_path(scratch("big.png")), ok());
  EXPECT_EQ(read_file(characters() / "big.png"), big);
}

TEST_F(CharacterCards, FolderCreationFailureIsReportedPerImport) {
  // A regular file named characters stands where the folder belongs, so creating the directory
  // fails for both imports.
  write_file(default_user() / "characters", "a file where the folder belongs");
  write_file(scratch("x.png"), "x");
  const auto path_answer = import_path(scratch("x.png"));
  const auto bytes_answer = import_bytes("x.png", "x");
  ASSERT_FALSE(path_answer.ok);
  ASSERT_FALSE(bytes_answer.ok);
  // The path import's answer is a bare JSON string; the bytes import must report the same system
  // text behind its folder-creation prefix.
  const std::string system_text = Json::parse(path_answer.json);
  EXPECT_FALSE(system_text.empty());
  EXPECT_EQ(bytes_answer, failed("创建目录失败: " + system_text));
}

// Deletes go on past bad entries and join their messages with newlines; names that are already
// missing are not reported.
TEST_F(CharacterCards, DeleteGoesOnPastMissingAndHostileNames) {
  write_file(characters() / "b.png", "b");
  write_file(default_user() / "x.png", "outside the folder");
  fs::create_directories(characters() / "d.png");
  write_file(scratch("target.png"), "target");
  fs::create_symlink(scratch("target.png"), characters() / "link.png");

  // "../x.png" is rejected as an invalid name, yet b.png after it is still deleted, and the
  // missing a.png causes no message.
  EXPECT_EQ(call("delete_character_cards", {{"fileNames", {"a.png", "../x.png", "b.png"}}}),
            failed("文件名不合法: ../x.png"));
  EXPECT_FALSE(fs::exists(characters() / "b.png"));
  EXPECT_TRUE(fs::exists(default_user() / "x.png"));

  // The directory d.png fails with the EISDIR text, the link itself is removed while its target
  // stays, and an absolute name is invalid.
  const auto is_a_directory = std::make_error_code(std::errc::is_a_directory).message();
  EXPECT_EQ(call("delete_character_cards", {{"fileNames", {"d.png", "link.png", "/x.png"}}}),
            failed("无法删除 d.png: " + is_a_directory + "\n文件名不合法: /x.png"));
  EXPECT_FALSE(fs::is_symlink(characters() / "link.png"));
  EXPECT_EQ(read_file(scratch("target.png")), "target");
  // An empty list of names succeeds.
  EXPECT_EQ(call("delete_character_cards", {{"fileNames", Json::array()}}), ok());
}

// A directory reports the EISDIR text, while FIFOs and links to devices count as missing, so a
// read never blocks or streams without end.
TEST_F(CharacterCards, ReadTellsAMissingCardFromAFolder) {
  fs::create_directories(characters() / "x.png");
  ASSERT_EQ(::mkfifo((characters() / "pipe.png").c_str(), 0600), 0);
  // Reading /dev/zero would never end, so this link must be refused by its type.
  fs::create_symlink("/dev/zero", characters() / "zero.png");
  EXPECT_EQ(read_card("x.png"), failed(std::make_error_code(std::errc::is_a_directory).message()));
  EXPECT_EQ(read_card("missing.png"), failed("文件不存在"));
  EXPECT_EQ(read_card("pipe.png"), failed("文件不存在"));
  EXPECT_EQ(read_card("zero.png"), failed("文件不存在"));
}

// Links to regular files are followed; the missing path, the empty path, the FIFO and the device
// all get the not-found message, and size is capped.
TEST_F(CharacterCards, ReadLocalFileReadsOnlyBoundedRegularFiles) {
  write_file(scratch("package.json"), R"({"name":"x"})");
  fs::create_symlink(scratch("package.json"), scratch("link.json"));
  const fs::path fifo = scratch("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = scratch("huge.bin");
  write_file(huge, "");
  // One byte over the 64 MiB cap, so the size check must refuse the file before it is read.
  fs::resize_file(huge, 64ull * 1024 * 1024 + 1);

  EXPECT_EQ(read_local(scratch("package.json")), ok(byte_list(R"({"name":"x"})")));
  EXPECT_EQ(read_local(scratch("link.json")), ok(byte_list(R"({"name":"x"})")));
  for (const fs::path& refused : {scratch("missing"), scratch(""), fifo, fs::path("/dev/zero")})
    EXPECT_EQ(read_local(refused), failed("文件不存在")) << refused;
  EXPECT_EQ(read_local(huge), failed("文件过大（上限 64 MiB）"));
}

}  // namespace
}  // namespace mbl
