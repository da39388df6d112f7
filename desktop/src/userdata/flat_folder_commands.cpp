/*
 * Builds the asio coroutine commands of a flat folder kind. Each command checks its inputs first
 * and answers a refused one directly. It then hands a lambda to run_file_work, which runs it on
 * the blocking pool and passes back its expected. The lambdas capture the parameters by reference;
 * those parameters live in the coroutine frame, which lasts across the co_await until the work
 * answers.
 */
#include "userdata/flat_folder_commands.h"

#include "userdata/file_listing.h"
#include "userdata/file_name.h"
#include "userdata/user_data_texts.h"
#include "utils/white_space.h"

namespace mbl {
namespace {

// kind.extension has no dot, while the extension rule compares against ".png"-style endings.
std::string dotted(std::string_view extension) { return "." + std::string(extension); }

}  // namespace

FileAnswer<Json> list_flat_folder(App& app, const FlatFolder& kind) {
  // kind.folder(app) is called inside the work, so the folder follows the data root current when
  // the work runs.
  auto list = [&app, &kind] { return list_user_files(kind.folder(app), kind.extension); };
  auto files = co_await run_file_work(app, std::move(list));
  if (!files) co_return std::unexpected(std::move(files.error()));
  co_return to_json(*files);
}

FileAnswer<std::string> read_flat_folder_file(App& app, const FlatFolder& kind, std::string file_name) {
  const std::string extension = dotted(kind.extension);
  auto checked = check_file_name(file_name, kEmptyFileName, kInvalidFileName,
                                 ExtensionRule{extension, kind.texts.read_extension});
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  // file_name is read as given; the check tested only its trimmed form for emptiness.
  auto read = [&app, &kind, &file_name] {
    return read_folder_file(kind.folder(app), file_name);
  };
  co_return co_await run_file_work(app, std::move(read));
}

FileAnswer<void> import_into_flat_folder(App& app, const FlatFolder& kind, std::string source_path) {
  // Only blankness is tested here; the source itself is checked by import_file_from_path on the
  // pool.
  if (trim_white_space(source_path).empty())
    co_return std::unexpected(std::string(kEmptySourcePath));
  auto import = [&app, &kind, &source_path] {
    return import_file_from_path(kind.folder(app), kind, source_path);
  };
  co_return co_await run_file_work(app, std::move(import));
}

FileAnswer<void> import_bytes_into_flat_folder(App& app, const FlatFolder& kind,
                                           std::vector<std::uint8_t> bytes, std::string filename) {
  const std::string extension = dotted(kind.extension);
  auto checked = check_file_name(filename, kEmptyFileName, kInvalidFileName,
                                 ExtensionRule{extension, kind.texts.bytes_import_extension});
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  auto write = [&app, &kind, &filename, &bytes] {
    return import_file_from_bytes(kind.folder(app), kind, filename, bytes);
  };
  co_return co_await run_file_work(app, std::move(write));
}

FileAnswer<void> delete_from_flat_folder(App& app, const FlatFolder& kind,
                                     std::vector<std::string> file_names) {
  // Names are not checked before the work; delete_folder_files tests each one and reports the
  // refused ones among its lines.
  auto remove = [&app, &kind, &file_names] {
    return delete_folder_files(kind.folder(app), file_names);
  };
  co_return co_await run_file_work(app, std::move(remove));
}

}  // namespace mbl
