/*
 * Builds the byte-exact inputs that the user-data tests feed to commands: small PNG character
 * cards with a base64 JSON text chunk, byte lists for the bridge, canned answers and file
 * timestamps. png_card assembles its chunks through chunk, which uses big_endian and crc32. The
 * zTXt variant wraps its text with zlib_stored, which appends an adler32 trailer.
 */
#include "support/user_data_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

namespace mbl::testing {
namespace {

// Bitwise CRC-32 as PNG chunks require. The mask 0u - (crc & 1) is all ones when the low bit is
// set, so the polynomial is XORed in without a branch.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Adler-32 trailer for the zlib stream, with both sums kept below 65521.
std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length field counts only the data, while the CRC covers type plus data. An empty IEND gets
// length 0 and the CRC of just its four type letters.
std::string chunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc32(body));
}

// Pads with '=' when the last group is short. For "ab", n is 0x616200 and the output is YWI=.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// A zlib stream of one stored (uncompressed) deflate block.
std::string zlib_stored(std::string_view data) {
  // The block length and its one's complement follow the block header, low byte first. The data is
  // only stored, not compressed.
  const auto len = static_cast<std::uint16_t>(data.size());
  std::string out = "\x78\x01";
  out += '\x01';
  out += static_cast<char>(len & 0xFF);
  out += static_cast<char>(len >> 8);
  out += static_cast<char>(~len & 0xFF);
  out += static_cast<char>((~len >> 8) & 0xFF);
  out += data;
  return out + big_endian(adler32(data));
}

std::string text_chunk(std::string_view payload, CardText text) {
  using namespace std::string_literals;
  switch (text) {
    case CardText::plain:
      return chunk("tEXt", "chara\0"s + std::string(payload));
    case CardText::compressed:
      return chunk("zTXt", "chara\0\0"s + zlib_stored(payload));
    case CardText::international:
      return chunk("iTXt", "chara\0\0\0\0\0"s + std::string(payload));
  }
  // Reached only for a value outside the three enumerators.
  return {};
}

}  // namespace

// A name the dispatcher does not know records a failure but still returns an empty Answer, so the
// test goes on.
Answer UserDataTest::call(const std::string& command, Json payload) {
  auto answer = invoke_command(app_, command, std::move(payload));
  EXPECT_TRUE(answer.has_value()) << command << " is not a command";
  return answer.value_or(Answer{});
}

Answer ok(const Json& result) { return {true, write_compact(result)}; }
Answer failed(std::string_view text) { return {false, write_compact(Json(std::string(text)))}; }

Json byte_list(std::string_view bytes) {
  Json list = Json::array();
  for (unsigned char b : bytes) list.push_back(b);
  return list;
}

std::string png_card(std::string_view json, CardText text) {
  using namespace std::string_literals;
  // Width and height are both 1. The text chunk sits between IHDR and IDAT, and IEND closes the
  // file.
  const std::string header = big_endian(1) + big_endian(1) + "\x08\x06\0\0\0"s;
  const std::string pixels = zlib_stored("\0\0\0\0\0"s);
  return "\x89PNG\r\n\x1a\n"s + chunk("IHDR", header) + text_chunk(base64(json), text) +
         chunk("IDAT", pixels) + chunk("IEND", "");
}

// Access and modification times get the same value. With AT_SYMLINK_NOFOLLOW, a symlink's own
// times change rather than its target's.
void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
  const std::array<struct timespec, 2> times{{{static_cast<time_t>(seconds), nanoseconds},
                                              {static_cast<time_t>(seconds), nanoseconds}}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace mbl::testing
