#pragma once
// The embedded frontend: every file of the built frontend compiled into the
// executable, looked up by request path.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mbl {

struct Asset {
  std::string_view path;  // "/index.html", "/assets/index-<hash>.js", ...
  std::string_view mime;  // the content type of the file's extension
  std::span<const std::uint8_t> stored;  // the file's bytes as stored (compressed)
};

// The asset of exactly that path, or nullptr.
const Asset* find_asset(std::string_view path);

// Every asset, in table order.
std::span<const Asset> all_assets();

// The plain bytes of an asset.
std::string asset_bytes(const Asset& asset);

// "'sha256-<base64 of the module script's SHA-256>'".
std::string_view module_script_hash();

}  // namespace mbl
