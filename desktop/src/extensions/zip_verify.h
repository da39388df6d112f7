#pragma once
// Reading the manifest of an extension archive before it is installed.
#include <asio.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "types/manifest.h"

namespace mbl {

// The manifest text of the first manifest entry, nothing when the archive
// has none, or the reader's error (every entry before it is opened).
std::expected<std::optional<std::string>, std::string> read_manifest_entry(
    const std::filesystem::path& archive);

std::expected<Json, std::string> verify_extension_zip(std::string zip_path);
asio::awaitable<std::expected<Json, std::string>> verify_extension_zip_from_bytes(
    App& app, std::vector<std::uint8_t> bytes);

}  // namespace mbl
