#pragma once
// Records read from MossBell's own files (an extension's manifest.json, a
// package.json) and the chat-deletion items the frontend sends.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/record.h"

namespace mbl {

// The manifest fields the launcher uses; every other key is dropped.
struct ExtensionManifest {
  std::optional<std::string> display_name;
  std::optional<std::string> author;
  std::optional<std::string> version;
  std::optional<std::string> home_page;
  std::optional<bool> auto_update;
  std::optional<std::string> minimum_client_version;
  bool operator==(const ExtensionManifest&) const = default;
};

struct PackageJson {
  std::optional<std::string> name;
  bool operator==(const PackageJson&) const = default;
};

struct ChatDeleteItem {
  std::string char_folder;
  std::string file_name;
  bool operator==(const ChatDeleteItem&) const = default;
};

MBL_DECLARE_RECORD(ExtensionManifest);
MBL_DECLARE_RECORD(PackageJson);
MBL_DECLARE_RECORD(ChatDeleteItem);

// Strict reading of a manifest text; errors carry a position.
std::expected<ExtensionManifest, std::string> read_extension_manifest(std::string_view text);

// For the extension list: the strict reading when it succeeds; otherwise,
// for any well-formed JSON text, the fields whose values have the right
// kind (an all-empty manifest when the text is no object); nothing when
// the text is not JSON at all.
std::optional<ExtensionManifest> read_extension_manifest_lenient(std::string_view text);

std::string write_extension_manifest(const ExtensionManifest& manifest);

std::expected<PackageJson, std::string> read_package_json(std::string_view text);

template <>
std::expected<std::vector<ChatDeleteItem>, std::string> read_value<std::vector<ChatDeleteItem>>(
    const Json& value);

}  // namespace mbl
