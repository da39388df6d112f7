#include <cstdint>

#include "platform/process.h"

namespace mbl::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence a lead byte starts and the allowed range of its
// second byte; 0 for bytes that never start a sequence. The narrowed second
// byte ranges refuse overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  int length;
  unsigned char second_min;
  unsigned char second_max;
};

Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

// Each maximal prefix of a valid sequence that cannot be completed becomes
// one U+FFFD, the usual "substitution of maximal subparts".
std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Lead lead = lead_of(b);
    std::size_t taken = 1;
    bool complete = false;
    if (lead.length > 0 && i + 1 < n) {
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      if (second >= lead.second_min && second <= lead.second_max) {
        taken = 2;
        while (taken < static_cast<std::size_t>(lead.length) && i + taken < n &&
               is_continuation(static_cast<unsigned char>(bytes[i + taken])))
          ++taken;
        complete = taken == static_cast<std::size_t>(lead.length);
      }
    }
    if (complete)
      out.append(bytes.substr(i, taken));
    else
      out.append(kReplacement);
    i += taken;
  }
  return out;
}

}  // namespace mbl::platform
