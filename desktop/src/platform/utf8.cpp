/*
 * Checks, repairs, decodes and encodes UTF-8. sequence_at is the single step behind is_valid_utf8,
 * to_utf8_lossy and decode_utf8_at. It takes the length and second-byte range from utf8_lead, then
 * takes bytes while they are accepted. All three callers therefore advance by the same amounts and
 * agree on which bytes are broken.
 */
#include "platform/utf8.h"

namespace mbl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The part of `bytes` (not empty) that the next step reads: a whole
// well-formed sequence, or the longest prefix of one (at least one byte),
// which does not complete.
struct Sequence {
  std::size_t length;
  bool complete;
};

Sequence sequence_at(std::string_view bytes) {
  const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(bytes.front()));
  // A byte that leads nothing (0x80 to 0xC1 or 0xF5 to 0xFF) is one bad part of length 1.
  if (lead.length == 0) return {1, false};
  std::size_t taken = 1;
  // Stops at the first refused byte or at the end of input. Example: a trailing E2 82 gives {2,
  // false}, one U+FFFD for both bytes.
  while (taken < lead.length && taken < bytes.size() &&
         lead.accepts(taken, static_cast<unsigned char>(bytes[taken])))
    ++taken;
  return {taken, taken == lead.length};
}

}  // namespace

bool Utf8Lead::accepts(std::size_t index, unsigned char byte) const {
  if (index == 1) return byte >= second_min && byte <= second_max;
  return (byte & 0xC0) == 0x80;
}

Utf8Lead utf8_lead(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  // E0 from A0 refuses overlong three-byte forms, ED up to 9F refuses surrogates, F0 from 90
  // refuses overlong four-byte forms, and F4 up to 8F stops at U+10FFFF.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence s = sequence_at(bytes.substr(i));
    if (!s.complete) return false;
    i += s.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence s = sequence_at(bytes.substr(i));
    // The refused byte is not consumed, so it starts the next step. Example: E2 41 becomes U+FFFD
    // followed by "A".
    out.append(s.complete ? bytes.substr(i, s.length) : kReplacement);
    i += s.length;
  }
  return out;
}

Utf8Char decode_utf8_at(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(i);
  const Sequence s = sequence_at(rest);
  if (!s.complete) return {0xFFFD, s.length};
  const auto first = static_cast<unsigned char>(rest.front());
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // Example: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
  char32_t cp = s.length == 1 ? first : first & (0x7F >> s.length);
  for (std::size_t k = 1; k < s.length; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(rest[k]) & 0x3F);
  return {cp, s.length};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace mbl
