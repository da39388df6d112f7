/*
 * Cuts a view into pieces by walking it from separator to separator; every piece views the
 * caller's text, which must outlive them.
 */
#include "utils/split.h"

namespace mbl {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

}  // namespace mbl
