/*
 * Wraps the text in double quotes, with a backslash put before each backslash and quote.
 */
#include "utils/debug_quote.h"

namespace mbl {

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace mbl
