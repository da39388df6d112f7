#pragma once
// Results and progress payloads that the backend sends to the frontend.
// They are only written: compact, every key present, empty values as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types/manifest.h"
#include "types/record.h"

namespace mbl {

struct ChatMessage {
  std::string name;
  std::string mes;
  bool is_user = false;
  bool is_system = false;
  std::optional<std::string> send_date;
};

struct UserFileInfo {
  std::string file_name;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified_ms;  // none before 1970
};

struct ChatFileInfo {
  std::string file_name;
  std::string char_folder;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified_ms;
};

struct CharacterChats {
  std::string char_folder;
  std::string char_name;
  std::vector<ChatFileInfo> files;
};

struct ExtensionInfo {
  std::string id;
  ExtensionManifest manifest;
  std::string dir_path;
  bool enabled = false;
  bool is_system = false;
  std::string scope;  // "user" or "global"
  bool has_git = false;
};

struct InstalledVersionInfo {
  std::string version;
  bool has_node_modules = false;
  bool is_link = false;
};

struct MigrationSource {
  std::string bell_path;
  std::string data_path;
  std::string version;
  std::string display;
};

struct MigrationConflict {
  std::string rel_path;
  std::string source_full_path;
  std::string dest_full_path;
  std::string source_display;
  std::uint64_t size = 0;
  std::string category;
};

struct MigrationProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string current;
  bool finished = false;
  std::optional<std::string> error;
};

struct InstallProgress {
  std::string status;
  double progress = 0;
  std::string log;
};

// A detected program (Git, Node.js, npm); `source` is "system", "local" or
// "none".
struct ToolInfo {
  std::optional<std::string> version;
  std::optional<std::string> path;
  std::string source;
};
using GitInfo = ToolInfo;
using NodeInfo = ToolInfo;

MBL_DECLARE_RECORD(ChatMessage);
MBL_DECLARE_RECORD(UserFileInfo);
MBL_DECLARE_RECORD(ChatFileInfo);
MBL_DECLARE_RECORD(CharacterChats);
MBL_DECLARE_RECORD(ExtensionInfo);
MBL_DECLARE_RECORD(InstalledVersionInfo);
MBL_DECLARE_RECORD(MigrationSource);
MBL_DECLARE_RECORD(MigrationConflict);
MBL_DECLARE_RECORD(MigrationProgress);
MBL_DECLARE_RECORD(InstallProgress);
MBL_DECLARE_RECORD(ToolInfo);

// {"system": ..., "local": ...}: each side the program's record, or null
// when that side has none.
Json tool_info_both(const std::optional<ToolInfo>& system, const std::optional<ToolInfo>& local);

}  // namespace mbl
