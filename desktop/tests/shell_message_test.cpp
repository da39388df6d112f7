// The text crossing the page's message handler, the navigation rules of the
// main view and the facilities' argument reading.
#include <gtest/gtest.h>

#include "shell/envelope.h"
#include "shell/file_filters.h"
#include "shell/navigation.h"

namespace mbl::shell {
namespace {

// A message is a JSON object with a string `cmd`; object `args` become a Json payload, with
// non-ASCII text kept as is.
TEST(ShellEnvelope, ReadsCommandAndObjectArguments) {
  auto m = parse_message(R"({"cmd":"greet","args":{"name":"铃"}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->command, "greet");
  ASSERT_TRUE(std::holds_alternative<Json>(m->payload));
  EXPECT_EQ(std::get<Json>(m->payload), Json({{"name", "铃"}}));
}

// Missing `args` becomes an empty object, and an array is kept unchanged.
TEST(ShellEnvelope, MissingArgumentsAreAnEmptyObjectAndOtherJsonIsKept) {
  auto none = parse_message(R"({"cmd":"get_app_version"})");
  ASSERT_TRUE(none);
  EXPECT_EQ(std::get<Json>(none->payload), Json::object());
  // The bridge decides what a non-object payload means; the transport keeps it.
  auto array = parse_message(R"({"cmd":"x","args":[1,2]})");
  ASSERT_TRUE(array);
  EXPECT_EQ(std::get<Json>(array->payload), Json::array({1, 2}));
}

// A `bytes` field gives a byte payload decoded from base64, here four bytes including 0xFF and
// 0x80, which UTF-8 text could not carry.
TEST(ShellEnvelope, ByteBodyIsDecodedFromBase64) {
  auto m = parse_message(R"({"cmd":"verify_extension_zip_from_bytes","bytes":"AAH/gA=="})");
  ASSERT_TRUE(m) << m.error();
  ASSERT_TRUE(std::holds_alternative<Bytes>(m->payload));
  EXPECT_EQ(std::get<Bytes>(m->payload), (Bytes{0x00, 0x01, 0xff, 0x80}));
  auto empty = parse_message(R"({"cmd":"x","bytes":""})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(std::get<Bytes>(empty->payload).empty());
}

// Refused: empty or non-JSON text, a top-level array, a missing or non-string `cmd`, and a `bytes`
// field that is not a string or not base64, by its characters or by a length that is not a
// multiple of four.
TEST(ShellEnvelope, MalformedMessagesAreRefused) {
  for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":7})",
                           R"({"cmd":"x","bytes":"@@@"})", R"({"cmd":"x","bytes":"AAH"})",
                           R"({"cmd":"x","bytes":12})"})
    EXPECT_FALSE(parse_message(text)) << text;
}

// `reply_ok` and `reply_error` splice already-encoded JSON into the reply, while
// `reply_error_text` takes plain text and encodes it, replacing the invalid byte 0xFF with U+FFFD.
TEST(ShellEnvelope, RepliesWrapTheAnswer) {
  EXPECT_EQ(reply_ok("null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_ok(R"({"a":[1]})"), R"({"ok":true,"value":{"a":[1]}})");
  EXPECT_EQ(reply_error(R"("Command x not found")"), R"({"ok":false,"error":"Command x not found"})");
  // A text with quotes and invalid UTF-8 still gives valid JSON.
  auto reply = Json::parse(reply_error_text("bad \"path\" \xff"));
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], "bad \"path\" \xEF\xBF\xBD");
}

// Only the `app` scheme with host exactly `localhost` counts; a longer host, a port or user info
// fails, while any path or query is allowed.
TEST(ShellNavigation, OnlyTheAppOriginIsTheAppPage) {
  struct Case {
    const char* uri;
    bool app;
  } cases[] = {
      {"app://localhost", true},          {"app://localhost/", true},
      {"app://localhost/versions?x=1", true}, {"app://localhost.evil.example/", false},
      {"app://localhost:8080/", false},   {"app://user@localhost/", false},
      {"app://other/", false},            {"http://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_page(c.uri), c.app) << c.uri;
}

// App pages and about:blank load in place; http, https, mailto and tel, in any case, open
// externally only on a click and are blocked otherwise; the other schemes here are blocked even on
// a click.
TEST(ShellNavigation, DecisionsForTheMainView) {
  struct Case {
    const char* uri;
    bool clicked;
    Navigation expected;
  } cases[] = {
      {"app://localhost/index.html", false, Navigation::allow},
      {"about:blank", false, Navigation::allow},
      {"https://github.com/x", true, Navigation::open_externally},
      {"HTTP://example.org/", true, Navigation::open_externally},
      {"mailto:a@b.c", true, Navigation::open_externally},
      {"tel:+123", true, Navigation::open_externally},
      // A script sending the page away is never followed.
      {"https://github.com/x", false, Navigation::block},
      {"http://127.0.0.1:8000/", false, Navigation::block},
      // Other schemes are not handed to the system even on a click.
      {"file:///etc/passwd", true, Navigation::block},
      {"javascript:alert(1)", true, Navigation::block},
      {"data:text/html,hi", true, Navigation::block},
      {"ftp://example.org/", true, Navigation::block},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.uri, c.clicked), c.expected) << c.uri;
}

// Web schemes need the `//` form, so `http:a` fails while `mailto:` and `tel:` need only the
// colon; the scheme must match whole, so `httpx` fails.
TEST(ShellNavigation, OpenerSchemes) {
  for (const char* ok : {"http://a", "https://a/b", "HTTPS://A", "mailto:x@y", "tel:1"})
    EXPECT_TRUE(opener_allows(ok)) << ok;
  for (const char* no : {"ftp://a", "file:///tmp", "httpx://a", "http:a", "smb://h/s", "", "/tmp"})
    EXPECT_FALSE(opener_allows(no)) << no;
}

// Only JSON integers inside the signed 32-bit range are read, the lowest included; fractions,
// out-of-range numbers, strings and booleans are refused.
TEST(ShellFacilityArgs, ExitCodesAreThirtyTwoBitIntegers) {
  EXPECT_EQ(read_value<std::int32_t>(Json(3)).value(), 3);
  EXPECT_EQ(read_value<std::int32_t>(Json(-2147483648LL)).value(), -2147483648LL);
  for (Json bad : {Json(1e12), Json(5000000000LL), Json(2.5), Json("3"), Json(true)})
    EXPECT_FALSE(read_value<std::int32_t>(bad)) << bad.dump();
}

// Each letter becomes a bracket of both cases and a glob character inside an extension is
// bracketed to match itself, so `a*` gives *.[aA][*]; a lone `*` matches every file.
TEST(ShellFacilityArgs, FileFiltersMatchEitherCaseAndTakeGlobCharactersLiterally) {
  EXPECT_EQ(extension_pattern("png"), "*.[pP][nN][gG]");
  EXPECT_EQ(extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(extension_pattern("*"), "*");
  EXPECT_EQ(extension_pattern("a*"), "*.[aA][*]");

  using Filters = std::vector<FileFilter>;
  Json list = Json::parse(R"([{"name": "Images", "extensions": ["png", "jpg"]}])");
  auto filters = read_value<Filters>(list);
  ASSERT_TRUE(filters) << filters.error();
  ASSERT_EQ(filters->size(), 1u);
  EXPECT_EQ((*filters)[0].name, "Images");
  EXPECT_EQ((*filters)[0].patterns, (std::vector<std::string>{"*.[pP][nN][gG]", "*.[jJ][pP][gG]"}));

  // An empty list gives no filters; a bare string, an entry without `extensions` or with a
  // non-string extension is refused.
  EXPECT_TRUE(read_value<Filters>(Json::array()).value().empty());
  for (const char* bad : {R"("png")", R"([{"name": "x"}])", R"([{"name": "x", "extensions": [1]}])"})
    EXPECT_FALSE(read_value<Filters>(Json::parse(bad))) << bad;
}

}  // namespace
}  // namespace mbl::shell
