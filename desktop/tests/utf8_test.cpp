// UTF-8 checking, repair, decoding and encoding, and white space trimming.
#include "platform/utf8.h"
#include "utils/white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mbl {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string text;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{
           {"", true},
           {"plain ascii", true},
           {std::string("nul\0inside", 10), true},
           {"\xE9\x93\x83\xE8\x8B\x91", true},  // 铃苑
           {"\xC2\x80", true},                  // U+0080, the first 2-byte character
           {"\xED\x9F\xBF", true},              // U+D7FF, just below the surrogates
           {"\xEE\x80\x80", true},              // U+E000, just above them
           {"\xF0\x90\x80\x80", true},          // U+10000, the first 4-byte character
           {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF, the last one
           {"\xEF\xBF\xBD", true},              // U+FFFD itself
           {"\x80", false},                     // a lone continuation byte
           {"\xC0\xAF", false},                 // overlong 2-byte form
           {"\xC1\xBF", false},
           {"\xE0\x9F\xBF", false},  // overlong 3-byte form
           {"\xF0\x8F\xBF\xBF", false},  // overlong 4-byte form
           {"\xED\xA0\x80", false},      // a surrogate
           {"\xF4\x90\x80\x80", false},  // above U+10FFFF
           {"\xF5\x80\x80\x80", false},
           {"\xFF", false},
           {"a\xE2\x82", false},             // cut off at the end
           {"\xE2\x82x", false},             // cut short by ASCII
           {"\xE2\x82\xAC\xAC", false},      // one continuation byte too many
           {"\xF0\x9F\x98\x80\x80", false},
       }) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
    // The check and the repair agree: valid text is exactly what the repair keeps.
    EXPECT_EQ(to_utf8_lossy(c.text) == c.text, c.valid) << ::testing::PrintToString(c.text);
  }
}

TEST(ToUtf8Lossy, ReplacesEachMaximalInvalidPart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  for (const auto& c : std::vector<Case>{
           {"", ""},
           {"plain ascii", "plain ascii"},
           {"\xE9\x93\x83\xE8\x8B\x91", "\xE9\x93\x83\xE8\x8B\x91"},  // 铃苑
           {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // a 4-byte character
           {"a\xFF" "b", "a" + r + "b"},
           {"\x80\x80", r + r},                          // lone continuation bytes
           {"\xC0\xAF", r + r},                          // overlong form
           {"\xE0\x80\xAF", r + r + r},                  // overlong 3-byte form
           {"\xED\xA0\x80", r + r + r},                  // a surrogate
           {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
           {"\xF0\x9F\x98", r},                          // truncated at the end
           {"\xE2\x82x", r + "x"},                       // cut short by ASCII
           {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"}, // cut short by a new character
           {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
       }) {
    EXPECT_EQ(to_utf8_lossy(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(DecodeUtf8At, ReadsOneCharacterOrOneReplacedPart) {
  struct Case {
    std::string text;
    std::size_t at;
    char32_t code_point;
    std::size_t length;
  };
  for (const auto& c : std::vector<Case>{
           {"A", 0, U'A', 1},
           {"x\xC3\xA9", 1, 0xE9, 2},
           {"\xE9\x93\x83", 0, 0x94C3, 3},
           {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
           {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
           {"\xFF", 0, 0xFFFD, 1},
           {"\xE2\x82x", 0, 0xFFFD, 2},        // the cut-short prefix as a whole
           {"\xED\xA0\x80", 0, 0xFFFD, 1},     // a surrogate: its lead byte alone
           {"\xF0\x9F\x98", 0, 0xFFFD, 3},     // cut off at the end
       }) {
    const Utf8Char got = decode_utf8_at(c.text, c.at);
    EXPECT_EQ(got.code_point, c.code_point) << ::testing::PrintToString(c.text);
    EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.text);
  }
}

TEST(AppendUtf8, EncodesEveryLengthAndDecodesBack) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  for (const auto& c : std::vector<Case>{
           {0x00, std::string(1, '\0')},
           {0x7F, "\x7F"},
           {0x80, "\xC2\x80"},
           {0x7FF, "\xDF\xBF"},
           {0x800, "\xE0\xA0\x80"},
           {0x94C3, "\xE9\x93\x83"},
           {0xFFFF, "\xEF\xBF\xBF"},
           {0x10000, "\xF0\x90\x80\x80"},
           {0x10FFFF, "\xF4\x8F\xBF\xBF"},
       }) {
    std::string out = "a";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "a" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.code_point);
    const Utf8Char back = decode_utf8_at(out, 1);
    EXPECT_EQ(back.code_point, c.code_point);
    EXPECT_EQ(back.length, c.bytes.size());
  }
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("\xE2\x80\x83 a b\xE2\x80\xA8\n"), "a b");
  EXPECT_EQ(trim_white_space_end("  a \xC2\x85"), "  a");
  // U+200B is no White_Space character; U+FFFD neither.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B" "a\xEF\xBF\xBD"), "\xE2\x80\x8B" "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mbl
