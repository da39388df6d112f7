/*
 * Binds the world-info operations to the generic flat-folder helpers through one folder
 * description, kWorlds. Listing, reading, importing and deleting therefore share its folder, its
 * json extension and its refusal messages. Only reading adds a check of its own.
 */
#include "worldinfo/world_infos.h"

#include "userdata/user_data_texts.h"
#include "userdata/user_folders.h"
#include "platform/utf8.h"

namespace mbl {
namespace {

// The folder, the one accepted extension, and the messages returned when a read or an import is
// refused for its extension or an existing name.
constexpr FlatFolder kWorlds{
    worlds_dir,
    "json",
    {
        .read_extension = "仅支持 .json 文件",
        .path_import_extension = "只支持导入 json 格式的世界书文件",
        .path_import_exists = "同名世界书文件已存在，请重命名后再导入",
        .bytes_import_extension = "只支持导入 json 格式的世界书",
        .bytes_import_exists = "同名世界书已存在，请重命名后再导入",
    },
};

}  // namespace

FileAnswer<Json> list_world_infos(App& app) {
  return list_flat_folder(app, kWorlds);
}

FileAnswer<std::string> read_world_info(App& app, std::string file_name) {
  auto content = co_await read_flat_folder_file(app, kWorlds, std::move(file_name));
  if (!content) co_return std::unexpected(std::move(content.error()));
  // The UTF-8 check runs only after a successful read, so a folder error is passed on unchanged.
  if (!is_valid_utf8(*content)) co_return std::unexpected(std::string(kNotUtf8));
  co_return std::move(*content);
}

FileAnswer<void> import_world_info(App& app, std::string source_path) {
  return import_into_flat_folder(app, kWorlds, std::move(source_path));
}

FileAnswer<void> import_world_info_from_bytes(App& app, Bytes bytes, std::string filename) {
  return import_bytes_into_flat_folder(app, kWorlds, std::move(bytes), std::move(filename));
}

FileAnswer<void> delete_world_infos(App& app, std::vector<std::string> file_names) {
  return delete_from_flat_folder(app, kWorlds, std::move(file_names));
}

}  // namespace mbl
