/*
 * Turns a dialog's filter argument into GTK-ready glob lists. read_value checks the JSON shape
 * entry by entry and passes each extension through extension_pattern, which makes letters match in
 * either case. The first malformed entry rejects the whole list with a short reason.
 */
#include "shell/file_filters.h"

#include <cctype>

namespace mbl::shell {

std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    // The cast to unsigned char keeps isalpha and the case functions defined for bytes above 127;
    // for example, 'J' becomes "[jJ]".
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // A glob character is wrapped in a one-character class, so "a?" gives "*.[aA][?]", where the
      // ? matches only itself.
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mbl::shell

namespace mbl {

template <>
std::expected<std::vector<shell::FileFilter>, std::string> read_value<std::vector<shell::FileFilter>>(
    const Json& value) {
  std::vector<shell::FileFilter> out;
  // Anything other than an array fails before any entry is read; an empty array gives an empty
  // filter list.
  if (!value.is_array()) return std::unexpected("expected an array");
  for (const auto& entry : value) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("extensions") || !entry["extensions"].is_array())
      return std::unexpected("each filter needs a name and extensions");
    shell::FileFilter filter{entry["name"].get<std::string>(), {}};
    for (const auto& ext : entry["extensions"]) {
      if (!ext.is_string()) return std::unexpected("extensions are strings");
      filter.patterns.push_back(shell::extension_pattern(ext.get<std::string>()));
    }
    out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace mbl
