#pragma once
// Installing an extension from a ZIP archive: unpacked into one extension
// folder named after the archive's top folder or its file name, then given
// a Git environment unless it is one of MossBell's own extensions.
#include <asio.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/app.h"
#include "types/settings_records.h"

namespace mbl {

// The checks of a file name the frontend hands over with the bytes.
std::expected<void, std::string> check_archive_file_name(std::string_view filename);

asio::awaitable<std::expected<void, std::string>> install_extension_zip(App& app, std::string zip_path,
                                                                       std::string scope,
                                                                       LocalBellItem version);
asio::awaitable<std::expected<void, std::string>> install_extension_zip_from_bytes(
    App& app, std::vector<std::uint8_t> bytes, std::string filename, std::string scope,
    LocalBellItem version);

}  // namespace mbl
