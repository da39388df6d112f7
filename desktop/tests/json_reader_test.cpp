#include <gtest/gtest.h>

#include <limits>

#include "types/json_parse.h"

namespace mbl {
namespace {

struct SyntaxCase {
  std::string text;
  std::string error;
};

TEST(JsonReader, MalformedTextsGiveTheReaderTextAndPosition) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"?", "expected value at line 1 column 1"},
      {"\n\n  ?", "expected value at line 3 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\n  \"a\": [1,\n  ]\n}", "trailing comma at line 3 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"trUe", "expected ident at line 1 column 3"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12g4")", "invalid escape at line 1 column 6"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc3\x28\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xe4\xb8", "EOF while parsing a string at line 1 column 3"},
      {"\"\xe4\xb8\x28\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xe0\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xf0\x9f\x98\x80\x80\"", "invalid unicode code point at line 1 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[]]", "trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(JsonReader, NestingStopsAtTheHundredAndTwentyEighthLevel) {
  const std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(deepest_allowed).has_value());

  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  auto parsed = parse_json(too_deep);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), "recursion limit exceeded at line 1 column 128");

  // Objects and arrays count towards the same depth.
  std::string mixed;
  for (int i = 0; i < 64; ++i) mixed += R"({"a":)";
  mixed += std::string(64, '[');
  auto mixed_parsed = parse_json(mixed);
  ASSERT_FALSE(mixed_parsed.has_value());
  EXPECT_EQ(mixed_parsed.error(), "recursion limit exceeded at line 1 column 384");
}

TEST(JsonReader, NumbersKeepTheirKind) {
  EXPECT_EQ(parse_json("18446744073709551615")->get<std::uint64_t>(),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(parse_json("18446744073709551615")->is_number_unsigned());
  EXPECT_EQ(parse_json("-9223372036854775808")->get<std::int64_t>(),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(parse_json("-9223372036854775808")->is_number_integer());
  // Beyond 64 bits an integer becomes a float.
  EXPECT_TRUE(parse_json("18446744073709551616")->is_number_float());
  EXPECT_TRUE(parse_json("-9223372036854775809")->is_number_float());
  EXPECT_TRUE(parse_json("12.0")->is_number_float());
  EXPECT_TRUE(parse_json("1E2")->is_number_float());
  EXPECT_EQ(parse_json("1e-400")->get<double>(), 0.0);
  EXPECT_EQ(parse_json("0.000e999")->get<double>(), 0.0);
  EXPECT_EQ(parse_json("-2.5e-3")->get<double>(), -0.0025);
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
  auto parsed = parse_json(R"("\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t\u0000铃")");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->get<std::string>(),
            std::string("é\xF0\x9F\x98\x80/\"\\\b\f\n\r\t") + std::string(1, '\0') + "铃");
}

TEST(JsonReader, RepeatedKeyKeepsFirstPlaceAndLaterValue) {
  auto parsed = parse_json(R"({"a":1,"b":2,"a":{"x":[3]}})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->dump(), R"({"a":{"x":[3]},"b":2})");
}

TEST(JsonReader, ReadsBackWhatTheWriterWrites) {
  const std::string text =
      R"({"s":"a\"b\\c\n\u0001","n":[-1,0,18446744073709551615,2.5,1e17,1e-7],"o":{"t":true,"f":false,"z":null},"e":[],"m":{}})";
  auto parsed = parse_json(" \r\n\t" + text + "\n ");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(write_compact(*parsed), text);
}

}  // namespace
}  // namespace mbl
