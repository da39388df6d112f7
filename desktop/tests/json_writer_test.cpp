/*
 * Checks the JSON writer's text. write_compact and write_pretty print whole values, and
 * float_description_text gives the exponent-free float form used in error messages. Floats take
 * the shortest digits that parse back to the same double, keep ".0" on whole numbers, and switch
 * to an exponent only at large or small magnitudes. Non-finite doubles become null. Integers span
 * the full signed and unsigned 64-bit ranges, strings escape only what JSON requires, and object
 * keys keep the order they were inserted in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "types/json.h"
#include "types/json_number.h"

namespace mbl {
namespace {

// One expected rendering: the double to write and the exact compact text it must produce.
struct FloatCase {
  double value;
  const char* text;
};

TEST(JsonWriter, FloatsTakeTheShortestRoundTripForm) {
  // The exponent threshold traced: 1e15 still prints positionally as "1000000000000000.0", but
  // 1e16 becomes "1e16". On the small side, 1e-5 stays "0.00001" while 1e-6 becomes "1e-6".
  // Exponents carry no "+" and no leading zeros. 12345678901234567.0 has no exact double, so its
  // shortest round-trip digits end in ...568.
  const FloatCase cases[] = {
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e17, "1e17"},
      {1.5e17, "1.5e17"},
      {12345678901234567.0, "1.2345678901234568e16"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    // Streaming c.text into the assertion labels which case failed.
    EXPECT_EQ(write_compact(Json(c.value)), c.text) << c.text;
    // NaN and the infinities are written as null, which cannot read back as the same double, so
    // only finite values get the round-trip check. -0.0 compares equal to 0.0, so only the text
    // check above tells their signs apart.
    if (std::isfinite(c.value)) {
      // The text reads back to the very same double.
      EXPECT_EQ(Json::parse(write_compact(Json(c.value))).get<double>(), c.value) << c.text;
    }
  }
}

TEST(JsonWriter, FloatsInErrorTextsNeverUseAnExponent) {
  // Unlike write_compact, this form never uses an exponent: 1e-7 gives "0.0000001" and 1e17 gives
  // eighteen digits plus ".0".
  EXPECT_EQ(float_description_text(12.0), "12.0");
  EXPECT_EQ(float_description_text(2.5), "2.5");
  EXPECT_EQ(float_description_text(1e-7), "0.0000001");
  EXPECT_EQ(float_description_text(1e17), "100000000000000000.0");
}

TEST(JsonWriter, IntegersKeepTheirFullRange) {
  // Both ends of the 64-bit ranges must print as exact digits. Neither may pass through a double,
  // which would lose the low digits.
  EXPECT_EQ(write_compact(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(write_compact(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(write_compact(Json(-1)), "-1");
}

TEST(JsonWriter, StringsEscapeOnlyQuoteBackslashAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/", R"("/")"},
      {"\x7f", "\"\x7f\""},
      {"铃苑 é", "\"铃苑 é\""},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(write_compact(Json(text)), written);
}

TEST(JsonWriter, CompactFormHasNoWhiteSpaceAndKeepsKeyOrder) {
  // "z" is inserted before "a" and written in that order, so objects keep insertion order rather
  // than sorting keys.
  Json value = Json::object();
  value["z"] = Json::array({1, "a b", nullptr, true});
  value["a"] = Json::object({{"inner", Json::array()}, {"e", Json::object()}});
  EXPECT_EQ(write_compact(value), R"({"z":[1,"a b",null,true],"a":{"inner":[],"e":{}}})");
}

// Each level indents two more spaces, and a space follows each colon. Empty arrays and objects
// stay on one line as [] and {}. 100.0 keeps its ".0", and the text ends at the closing brace with
// no newline.
TEST(JsonWriter, PrettyFormIndentsTwoSpacesPerLevel) {
  Json value = Json::object();
  value["name"] = "x";
  value["list"] = Json::array({1, Json::object({{"k", false}})});
  value["empty"] = Json::array();
  value["nested"] = Json::object({{"none", nullptr}, {"f", 100.0}});
  value["bare"] = Json::object();
  EXPECT_EQ(write_pretty(value),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": false\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"nested\": {\n"
            "    \"none\": null,\n"
            "    \"f\": 100.0\n"
            "  },\n"
            "  \"bare\": {}\n"
            "}");
}

}  // namespace
}  // namespace mbl
