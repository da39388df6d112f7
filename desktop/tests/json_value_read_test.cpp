/*
 * Checks describe_found, which turns a JSON value into the phrase used inside error texts, and
 * read_value<T>, which converts a value to a C++ type or returns an error string. The error texts
 * have the form "invalid type: <found>, expected <wanted>" when the JSON kind is wrong, and
 * "invalid value: ..." when the kind is right but the number does not fit. The second test
 * therefore depends on the phrases fixed by the first. Inside sequences, the first element that
 * fails decides the whole error, and no index or path is added.
 */
#include <gtest/gtest.h>

#include "support/parsed_json.h"
#include "types/read_value.h"

namespace mbl {
namespace {

using testing::parsed;

// Integers print bare inside backticks, even the unsigned 64-bit maximum. Floats always show a
// decimal point and never an exponent, so 1e17 becomes "100000000000000000.0". Strings keep their
// JSON escapes and non-ASCII text as written. Arrays and objects are named only by kind, with none
// of their contents.
TEST(DescribeFound, NamesEveryKindOfValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"-1", "integer `-1`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"2.5", "floating point `2.5`"},
      {"12.0", "floating point `12.0`"},
      {"1e17", "floating point `100000000000000000.0`"},
      {R"("x")", "string \"x\""},
      {R"("a\"b\\c\nd")", R"(string "a\"b\\c\nd")"},
      {R"("铃")", "string \"铃\""},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [text, description] : cases)
    EXPECT_EQ(describe_found(parsed(text)), description);
  // Values built in code rather than parsed: a positive signed integer.
  EXPECT_EQ(describe_found(Json(5)), "integer `5`");
}

// Folds success and failure into one comparable string: "<accepted>" when the read succeeds,
// otherwise the error text. One EXPECT_EQ can then check either outcome.
template <class T>
std::string error_of(std::string_view text) {
  auto result = read_value<T>(parsed(text));
  return result ? "<accepted>" : result.error();
}

TEST(ReadValue, PrimitivesAcceptTheirKindOnly) {
  EXPECT_EQ(read_value<std::string>(parsed(R"("a b")")).value(), "a b");
  EXPECT_EQ(read_value<bool>(parsed("false")).value(), false);
  // 65535 is the largest u16, so it is accepted. The Json(7) line checks a value built in code
  // rather than parsed.
  EXPECT_EQ(read_value<std::uint16_t>(parsed("65535")).value(), 65535);
  EXPECT_EQ(read_value<std::uint16_t>(Json(7)).value(), 7);
  EXPECT_EQ(read_value<std::vector<std::string>>(parsed(R"(["a","b"])")).value(),
            (std::vector<std::string>{"a", "b"}));
  // An empty inner list must come back as an empty vector, not be skipped.
  EXPECT_EQ(read_value<std::vector<std::vector<std::string>>>(parsed(R"([[],["x"]])")).value(),
            (std::vector<std::vector<std::string>>{{}, {"x"}}));
  EXPECT_EQ(read_value<std::vector<std::uint8_t>>(parsed("[0,255,80]")).value(),
            (std::vector<std::uint8_t>{0, 255, 80}));

  EXPECT_EQ(error_of<std::string>("null"), "invalid type: null, expected a string");
  EXPECT_EQ(error_of<std::string>("1"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(error_of<bool>(R"("true")"), "invalid type: string \"true\", expected a boolean");
  // 65536 is one past the u16 range and -1 is below it; both are the right kind with the wrong
  // value. 1.0 is a float, so it is a type error even though it is whole.
  EXPECT_EQ(error_of<std::uint16_t>("65536"), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(error_of<std::uint16_t>("-1"), "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(error_of<std::uint16_t>("1.0"), "invalid type: floating point `1.0`, expected u16");
  EXPECT_EQ(error_of<std::vector<std::string>>(R"("a")"),
            "invalid type: string \"a\", expected a sequence");
  // When an element fails, its own error replaces the sequence's: the map at index 1 reports
  // "expected a string", with no mention of the list around it.
  EXPECT_EQ(error_of<std::vector<std::string>>(R"(["a",{}])"),
            "invalid type: map, expected a string");
  EXPECT_EQ(error_of<std::vector<std::vector<std::string>>>(R"([["a"],"b"])"),
            "invalid type: string \"b\", expected a sequence");
  // The u8 checks follow the same rule inside a vector: 256 and -1 are value errors, while a
  // boolean is a type error.
  EXPECT_EQ(error_of<std::vector<std::uint8_t>>("[1,256]"),
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(error_of<std::vector<std::uint8_t>>("[1,-1]"),
            "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(error_of<std::vector<std::uint8_t>>("[true]"),
            "invalid type: boolean `true`, expected u8");
}

}  // namespace
}  // namespace mbl
