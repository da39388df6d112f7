#include "character/character_cards.h"

#include "userdata/user_data_texts.h"
#include "userdata/user_folders.h"

namespace mbl {
namespace {

constexpr FlatFolder kCards{
    characters_dir,
    "png",
    {
        .read_extension = "仅支持 .png 文件",
        .path_import_extension = "只支持导入 png 格式的角色卡",
        .path_import_exists = "同名角色卡已存在，请重命名后再导入",
        .bytes_import_extension = "只支持导入 png 格式的角色卡",
        .bytes_import_exists = "同名角色卡已存在，请重命名后再导入",
    },
};

// The bridge sends a byte list as a JSON array of numbers.
Bytes to_bytes(const std::string& content) { return Bytes(content.begin(), content.end()); }

// Enough for any card or package file a user picks; the answer crosses the
// bridge as a JSON array, several times the file's size.
constexpr std::uint64_t kLocalFileLimit = 64ull * 1024 * 1024;

}  // namespace

FileAnswer<Json> list_character_card_pngs(App& app) {
  return list_flat_folder(app, kCards);
}

FileAnswer<Bytes> read_character_card_png(App& app, std::string file_name) {
  auto content = co_await read_flat_folder_file(app, kCards, std::move(file_name));
  if (!content) co_return std::unexpected(std::move(content.error()));
  co_return to_bytes(*content);
}

FileAnswer<void> import_character_card(App& app, std::string source_path) {
  return import_into_flat_folder(app, kCards, std::move(source_path));
}

FileAnswer<void> import_character_card_from_bytes(App& app, Bytes bytes, std::string filename) {
  return import_bytes_into_flat_folder(app, kCards, std::move(bytes), std::move(filename));
}

FileAnswer<void> delete_character_cards(App& app, std::vector<std::string> file_names) {
  return delete_from_flat_folder(app, kCards, std::move(file_names));
}

FileAnswer<Bytes> read_local_file(App& app, std::string path) {
  auto read = [&path]() -> std::expected<Bytes, std::string> {
    auto content = read_regular_file(path, kLocalFileLimit);
    if (!content) {
      if (content.error().kind == ReadFailure::folder) return std::unexpected(std::string(kFileMissing));
      return std::unexpected(read_failure_text(content.error()));
    }
    return to_bytes(*content);
  };
  co_return co_await run_file_work(app, std::move(read));
}

}  // namespace mbl
