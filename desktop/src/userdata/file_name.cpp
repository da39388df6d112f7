/*
 * Checks names from the frontend before they are joined to a user-data folder, and tests file
 * extensions. check_file_name applies the emptiness test, then is_plain_name, then an optional
 * extension rule on the Unicode lower-cased name, and answers the text of the first test that
 * fails. has_extension_ignoring_ascii_case serves the listings with an ASCII-only comparison.
 */
#include "userdata/file_name.h"

#include <algorithm>

#include "userdata/unicode_case.h"
#include "utils/white_space.h"

namespace mbl {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:" and "C:x" name a drive (or a path relative to a drive's current
// folder) on the system the launcher is made for, not a file of the folder.
bool has_drive_prefix(std::string_view name) {
  return name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_plain_name(std::string_view name) {
  // A name of white space only is refused; otherwise the name is tested untrimmed.
  if (trim_white_space(name).empty()) return false;
  // Any ".." substring is refused, including one inside a name such as "a..b.png".
  if (name.find("..") != std::string_view::npos) return false;
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return name != "." && !has_drive_prefix(name);
}

std::expected<void, std::string> check_file_name(std::string_view name, std::string_view empty,
                                                 std::string_view invalid,
                                                 std::optional<ExtensionRule> rule) {
  if (trim_white_space(name).empty()) return std::unexpected(std::string(empty));
  if (!is_plain_name(name)) return std::unexpected(std::string(invalid));
  // The rule's extension includes its dot: "Card.PNG" lowers to "card.png" and passes, while
  // "cardpng" fails.
  if (rule && !unicode_lower(name).ends_with(rule->extension))
    return std::unexpected(std::string(rule->message));
  return {};
}

std::optional<std::string_view> file_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A dot at position 0, as in ".png", means no extension; a trailing dot, as in "a.", gives an
  // empty extension rather than none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool has_extension_ignoring_ascii_case(std::string_view name, std::string_view wanted) {
  const auto extension = file_extension(name);
  return extension && std::ranges::equal(*extension, wanted, {}, ascii_lower, ascii_lower);
}

}  // namespace mbl
