#pragma once
// The extensions of one installation as the extensions page lists them.
#include <asio.hpp>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/app.h"
#include "types/json.h"
#include "types/manifest.h"
#include "types/settings_records.h"

namespace mbl {

struct ExtensionInfo {
  std::string id;
  ExtensionManifest manifest;
  std::string dir_path;
  bool enabled = false;
  bool is_system = false;
  std::string scope;
  bool has_git = false;
};

Json extension_info_json(const ExtensionInfo& info);

// Appends every extension directly inside `dir`; a missing folder or an
// unreadable entry is skipped without a word.
void scan_extension_dir(const std::filesystem::path& dir, bool is_system, const std::string& scope,
                        std::vector<ExtensionInfo>& out);

// The user extensions (of the global data folder), then the installation's
// built-in ones and those added to it.
std::vector<ExtensionInfo> list_extensions(const LocalBellItem& version,
                                           const std::filesystem::path& data_dir);

asio::awaitable<std::expected<Json, std::string>> get_extensions(App& app, LocalBellItem version);

}  // namespace mbl
