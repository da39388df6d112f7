/*
 * Measures and strips Unicode White_Space at the ends of a UTF-8 view, one character at a time.
 * Each character is tried first as a single ASCII byte, then against the multi-byte encodings in
 * kWideSpaces and kIdeographicSpace. Trimming repeats until nothing matches, so a run of mixed
 * spaces goes, and the result views the input.
 */
#include "utils/white_space.h"

#include <array>

namespace mbl {
namespace {

// The encodings of the White_Space characters beyond ASCII.
constexpr std::array<std::string_view, 18> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
};
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white space character that `text` ends (or starts) with, 0 for none.
std::size_t space_at_end(std::string_view text) {
  if (text.empty()) return 0;
  // A trailing ASCII space is one byte, so it is checked before any multi-byte match; each call
  // gives the length of only the last character.
  if (ascii_space(text.back())) return 1;
  for (auto s : kWideSpaces)
    if (text.ends_with(s)) return s.size();
  return text.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

}  // namespace

std::size_t white_space_at_start(std::string_view text) {
  if (text.empty()) return 0;
  if (ascii_space(text.front())) return 1;
  for (auto s : kWideSpaces)
    if (text.starts_with(s)) return s.size();
  return text.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

std::string_view trim_white_space_end(std::string_view text) {
  while (const auto n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  while (const auto n = white_space_at_start(text)) text.remove_prefix(n);
  return trim_white_space_end(text);
}

}  // namespace mbl
