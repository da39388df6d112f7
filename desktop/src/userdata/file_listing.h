#pragma once
// Folder listings of the user-data folders. Every entry is described by its
// own status (a symbolic link is a link, whatever it points to) and nothing
// is opened: size and time come from the listing.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/results.h"
#include "userdata/unicode_case.h"

namespace mbl {

enum class EntryKind { file, folder, other };

struct ListedEntry {
  std::string name;  // valid UTF-8
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified_ms;
};

// Milliseconds since 1970 (whole seconds * 1000 + nanoseconds / 1e6);
// none for a time before 1970.
std::optional<std::int64_t> modified_ms(const struct timespec& time);

// The entries of `folder` in the system's order, without those whose status
// cannot be read or whose name is not valid UTF-8; the error of opening the
// listing.
std::expected<std::vector<ListedEntry>, std::error_code> list_folder(
    const std::filesystem::path& folder);

// The regular files of a flat folder whose extension is `extension` in any
// ASCII letter case, sorted by name ignoring case. "DIR_NOT_FOUND" when the
// folder does not exist, the system's text when it cannot be listed.
std::expected<std::vector<UserFileInfo>, std::string> list_user_files(
    const std::filesystem::path& folder, std::string_view extension);

// Sorts ascending by the full Unicode lower-case form of key(element),
// compared as bytes; equal keys keep their order.
template <class T, class Key>
void sort_ignoring_case(std::vector<T>& list, Key key) {
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(list.size());
  for (auto& element : list) keyed.emplace_back(unicode_lower(key(element)), std::move(element));
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, T>::first);
  list.clear();
  for (auto& [_, element] : keyed) list.push_back(std::move(element));
}

}  // namespace mbl
