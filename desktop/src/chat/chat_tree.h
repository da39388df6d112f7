#pragma once
// The chats folder as the chat list shows it: one entry per character
// folder that holds chat files.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "types/results.h"

namespace mbl {

// The display name of a character folder: the rest after "default_"
// (case-sensitive, possibly empty), else the whole name.
std::string character_name(const std::string& folder_name);

// The character folders of `chats` with their *.jsonl entries (any ASCII
// case), newest first, the folders by display name ignoring case. An
// empty list when `chats` does not exist; the system's text when it cannot
// be listed.
std::expected<std::vector<CharacterChats>, std::string> list_chat_tree(
    const std::filesystem::path& chats);

}  // namespace mbl
