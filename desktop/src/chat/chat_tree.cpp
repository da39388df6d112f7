/*
 * Builds the chat list from the chats folder: list_chat_tree keeps the subfolders and asks
 * chat_files for each one's .jsonl entries, dropping folders with none. Each folder's display name
 * comes from character_name, and the folders are sorted by that name ignoring case.
 */
#include "chat/chat_tree.h"

#include <algorithm>

#include "userdata/file_listing.h"
#include "userdata/file_name.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kDefaultPrefix = "default_";

// The folder's chat files, newest first (no time counts as 0); an empty
// list when the folder cannot be listed.
std::vector<ChatFileInfo> chat_files(const fs::path& folder, const std::string& folder_name) {
  auto entries = list_folder(folder);
  if (!entries) return {};
  std::vector<ChatFileInfo> files;
  for (auto& entry : *entries) {
    if (!has_extension_ignoring_ascii_case(entry.name, "jsonl")) continue;
    files.push_back({std::move(entry.name), folder_name, entry.size, entry.modified_ms});
  }
  // Stable, so files with equal times, or both without one, keep the listing's order; a missing
  // time counts as 0 and sinks to the end.
  std::ranges::stable_sort(files, std::ranges::greater{},
                           [](const ChatFileInfo& f) { return f.modified_ms.value_or(0); });
  return files;
}

}  // namespace

std::string character_name(const std::string& folder_name) {
  if (folder_name.starts_with(kDefaultPrefix)) return folder_name.substr(kDefaultPrefix.size());
  return folder_name;
}

std::expected<std::vector<CharacterChats>, std::string> list_chat_tree(const fs::path& chats) {
  std::error_code ec;
  // A failed status check is also not "exists", so it too gives an empty list rather than an
  // error.
  if (!fs::exists(fs::status(chats, ec))) return std::vector<CharacterChats>{};
  auto entries = list_folder(chats);
  if (!entries) return std::unexpected(entries.error().message());
  std::vector<CharacterChats> out;
  for (auto& entry : *entries) {
    if (entry.kind != EntryKind::folder) continue;
    auto files = chat_files(chats / entry.name, entry.name);
    if (files.empty()) continue;
    std::string name = character_name(entry.name);
    out.push_back({std::move(entry.name), std::move(name), std::move(files)});
  }
  sort_ignoring_case(out, [](const CharacterChats& c) -> const std::string& { return c.char_name; });
  return out;
}

}  // namespace mbl
