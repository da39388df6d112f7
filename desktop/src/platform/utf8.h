#pragma once
// UTF-8 as the program checks, repairs, decodes and writes it. One rule
// decides what is well formed: the lead byte fixes a sequence's length and
// the range of its second byte (the narrowed ranges refuse overlong forms,
// surrogates and values above U+10FFFF); every later byte is a
// continuation byte.
#include <cstddef>
#include <string>
#include <string_view>

namespace mbl {

struct Utf8Lead {
  std::size_t length;  // 1 for ASCII, 2 to 4, or 0 for a byte that starts nothing
  unsigned char second_min;
  unsigned char second_max;

  // Whether `byte` may stand at `index` (1 to length - 1) of the sequence.
  bool accepts(std::size_t index, unsigned char byte) const;
};

Utf8Lead utf8_lead(unsigned char byte);

bool is_valid_utf8(std::string_view bytes);

// Each maximal prefix of a well-formed sequence that cannot be completed
// becomes one U+FFFD, the usual "substitution of maximal subparts".
std::string to_utf8_lossy(std::string_view bytes);

struct Utf8Char {
  char32_t code_point;
  std::size_t length;  // bytes taken from the text
};

// The character whose sequence starts at byte `i` (< text.size()). A part
// that is not well formed reads as U+FFFD and spans what to_utf8_lossy
// replaces, so decoding step by step sees the repaired text.
Utf8Char decode_utf8_at(std::string_view text, std::size_t i);

// Appends the encoding of a code point up to U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace mbl
