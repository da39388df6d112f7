#pragma once
// The command bodies of a flat folder kind: each checks its names on the
// calling task, answers a refused name at once and does the file work on
// the blocking pool.
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "types/results.h"
#include "userdata/flat_folder.h"

namespace mbl {

template <class T>
using FileAnswer = asio::awaitable<std::expected<T, std::string>>;

// The folder's files as a list of UserFileInfo records.
FileAnswer<Json> list_flat_folder(App& app, const FlatFolder& kind);

// The whole content of `file_name`.
FileAnswer<std::string> read_flat_folder_file(App& app, const FlatFolder& kind, std::string file_name);

FileAnswer<void> import_into_flat_folder(App& app, const FlatFolder& kind, std::string source_path);

FileAnswer<void> import_bytes_into_flat_folder(App& app, const FlatFolder& kind,
                                           std::vector<std::uint8_t> bytes, std::string filename);

FileAnswer<void> delete_from_flat_folder(App& app, const FlatFolder& kind,
                                     std::vector<std::string> file_names);

// Runs `work` (which answers an expected) on the blocking pool; a failure
// of the blocking task itself becomes the answer's error.
template <class F>
auto run_file_work(App& app, F work) -> asio::awaitable<std::invoke_result_t<F>> {
  auto done = co_await spawn_blocking(app.runtime(), std::move(work));
  if (!done) co_return std::unexpected(std::move(done.error()));
  co_return std::move(*done);
}

}  // namespace mbl
