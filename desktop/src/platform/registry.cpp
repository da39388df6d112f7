/*
 * Converts between UTF-8 text or numbers and the registry's stored byte form, and holds the values
 * of one opened key. The builders encode text as UTF-16LE with NUL terminators, going through the
 * shared UTF-8 decoder so malformed input becomes U+FFFD, and write numbers as fixed-width byte
 * strings. The readers reverse this after checking the type tag (and, for numbers, the length).
 * RegistryKey keeps its values in a vector in insertion order, and both lookup and set match names
 * with reg_name_equal, so names differing only in ASCII case share one entry.
 */
#include "platform/registry.h"

#include <algorithm>

#include "platform/utf8.h"

namespace mbl::platform {
namespace {

void append_utf16le(std::vector<std::uint8_t>& out, char32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

void append_code_point(std::vector<std::uint8_t>& out, char32_t cp) {
  // Code points above the BMP become a surrogate pair. Example: U+1F600 minus 0x10000 is 0xF600,
  // giving 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    append_utf16le(out, 0xD800 + (cp >> 10));
    append_utf16le(out, 0xDC00 + (cp & 0x3FF));
  } else {
    append_utf16le(out, cp);
  }
}

// Encodes UTF-8 as UTF-16LE, without a terminator; parts that are not
// well formed become U+FFFD.
void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_at(text, i);
    append_code_point(out, c.code_point);
    // decode_utf8_at always takes at least one byte, so the loop always moves forward, even over
    // malformed bytes.
    i += c.length;
  }
}

// UTF-16LE units; an odd last byte cannot be a unit and is dropped.
std::vector<char16_t> units_of(const std::vector<std::uint8_t>& data) {
  std::vector<char16_t> units;
  // Low byte first. With 3 bytes, only i = 0 passes the test, so one unit results.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return units;
}

// Unpaired surrogates become U+FFFD.
std::string decode_utf16(const std::vector<char16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate followed by a low one combines. Example: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// Writes the `bytes` lowest bytes of `value`. Example: 0x01020304 becomes 04 03 02 01 as a dword
// and 01 02 03 04 big-endian.
RegValue number(RegType type, std::uint64_t value, int bytes, bool big_endian) {
  RegValue v{type, {}};
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (big_endian ? bytes - 1 - i : i);
    v.data.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
  return v;
}

}  // namespace

// Strings of different length never match. Only A to Z are folded, so every other byte, including
// non-ASCII ones, must match exactly.
bool reg_name_equal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

RegValue reg_sz(std::string_view utf8, RegType type) {
  RegValue v{type, {}};
  append_text(v.data, utf8);
  // The terminator is two zero bytes. Example: "A" is stored as 41 00 00 00.
  append_utf16le(v.data, 0);
  return v;
}

RegValue reg_multi_sz(const std::vector<std::string>& items) {
  RegValue v{RegType::multi_sz, {}};
  for (const auto& item : items) {
    append_text(v.data, item);
    append_utf16le(v.data, 0);
  }
  // One more NUL closes the list. {"a","b"} is stored as a\0b\0\0, and an empty list is just 00
  // 00.
  append_utf16le(v.data, 0);
  return v;
}

RegValue reg_dword(std::uint32_t value) { return number(RegType::dword, value, 4, false); }
RegValue reg_dword_big_endian(std::uint32_t value) {
  return number(RegType::dword_big_endian, value, 4, true);
}
RegValue reg_qword(std::uint64_t value) { return number(RegType::qword, value, 8, false); }
RegValue reg_binary(std::vector<std::uint8_t> bytes) { return RegValue{RegType::binary, std::move(bytes)}; }

std::optional<std::string> reg_text(const RegValue& value) {
  if (value.type != RegType::sz && value.type != RegType::expand_sz &&
      value.type != RegType::multi_sz)
    return std::nullopt;
  // Every trailing zero unit goes before the inner NULs become line breaks. So a\0b\0\0 reads as
  // "a\nb", and empty items at the end of a list vanish.
  auto units = units_of(value.data);
  while (!units.empty() && units.back() == 0) units.pop_back();
  if (value.type == RegType::multi_sz)
    std::ranges::replace(units, char16_t{0}, char16_t{'\n'});
  return decode_utf16(units);
}

std::optional<std::uint32_t> reg_dword_value(const RegValue& value) {
  // The length is checked before the type, so any value without exactly four bytes is refused,
  // whatever its tag.
  if (value.data.size() != 4) return std::nullopt;
  const auto& d = value.data;
  // d[3] is widened to 32 bits before the shift by 24, so a high byte of 0x80 or more does not
  // shift into an int's sign bit.
  if (value.type == RegType::dword)
    return static_cast<std::uint32_t>(d[0] | (d[1] << 8) | (d[2] << 16)) |
           (static_cast<std::uint32_t>(d[3]) << 24);
  if (value.type == RegType::dword_big_endian)
    return static_cast<std::uint32_t>(d[3] | (d[2] << 8) | (d[1] << 16)) |
           (static_cast<std::uint32_t>(d[0]) << 24);
  return std::nullopt;
}

// This is a linear scan. set keeps at most one entry per name, so the first match is the only one.
std::optional<RegValue> RegistryKey::value(std::string_view name) const {
  for (const auto& [n, v] : values_)
    if (reg_name_equal(n, name)) return v;
  return std::nullopt;
}

// A replaced entry keeps the spelling of the name it was first set with.
void RegistryKey::set(std::string name, RegValue value) {
  for (auto& [n, v] : values_) {
    if (reg_name_equal(n, name)) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::move(name), std::move(value));
}

}  // namespace mbl::platform
