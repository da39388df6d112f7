/*
 * Turns archive entry names into relative path parts below an extension folder and finds a shared
 * top folder. entry_output_parts rejects rooted names and any .git part, splits on both slash
 * kinds and resolves the dots twice, before and after the top part is dropped. TopFolderScan is
 * fed names in archive order and keeps the first part only while every name shares it.
 */
#include "extensions/zip_entry_paths.h"

#include <algorithm>
#include <cctype>

namespace mbl {

namespace {

// Every separator ends a part, so "a//b/" gives "a", "", "b", "". The empty parts are kept here
// and dropped by resolve, and the result always holds at least one part.
std::vector<std::string_view> split_parts(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '/' || s[i] == '\\') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The parts with "." and empty ones dropped and ".." resolved; nothing
// when a ".." climbs above the start.
std::optional<std::vector<std::string>> resolve(const std::vector<std::string_view>& parts) {
  std::vector<std::string> out;
  for (const auto part : parts) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      out.emplace_back(part);
    } else if (out.empty()) {
      return std::nullopt;
    } else {
      out.pop_back();
    }
  }
  return out;
}

bool is_git_part(std::string_view part) {
  // Only the entry's letters are lowered; the literal is already lowercase, so ".GIT" and ".Git"
  // match too.
  return part.size() == 4 && std::equal(part.begin(), part.end(), ".git", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool rooted(std::string_view name) {
  // Any letter followed by a colon counts as a drive prefix, as in "C:x".
  const bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
  return drive || name.starts_with('/') || name.starts_with('\\') ||
         name.find('\0') != std::string_view::npos;
}

}  // namespace

bool TopFolderScan::add(std::string_view name) {
  if (broken_) return false;
  const auto slash = name.find('/');
  const std::string_view first = name.substr(0, slash);
  // Once broken, the scan stays broken. A root file such as "manifest.json" has no slash, and
  // "a/x" after "b/y" differs in its first part; either ends the scan.
  if (slash == std::string_view::npos || (candidate_ && *candidate_ != first)) {
    broken_ = true;
    return false;
  }
  candidate_ = std::string(first);
  return true;
}

bool is_single_ordinary_name(std::string_view name) {
  // A NUL would cut the name short once it is joined to a path ("..\0x"
  // would name the parent folder).
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// The first resolve rejects a climb over the whole name. The second catches a climb the top folder
// hid: with strip_top, "top/../x" passes the first check as "x" but becomes "../x" and is skipped.
// parts is never empty here, so erase is valid.
std::optional<std::vector<std::string>> entry_output_parts(std::string_view name, bool strip_top) {
  if (rooted(name)) return std::nullopt;
  auto parts = split_parts(name);
  if (std::any_of(parts.begin(), parts.end(), is_git_part) || !resolve(parts)) return std::nullopt;
  if (strip_top) parts.erase(parts.begin());
  auto out = resolve(parts);
  if (!out || out->empty()) return std::nullopt;
  return out;
}

}  // namespace mbl
