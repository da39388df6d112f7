/*
 * Checks how the bell server's config payload is read from JSON and written back. read() parses
 * text into a generic value and passes it to read_bell_config_payload, whose result is compared
 * with default_config_payload() or with hand-built records. The payload may come as an object,
 * where absent or unknown keys leave defaults, or as an array filled by position. Each refusal
 * names the kind it found and the type or record it wanted. Writing is compared against
 * kDefaultText, and text that was written is expected to read back to an equal record.
 */
#include <gtest/gtest.h>

#include "support/parsed_json.h"
#include "types/bell_config.h"

namespace mbl {
namespace {

using testing::parsed;

// The text is turned into a generic value before the payload reader sees it, so refusals from this
// path carry no line or column, unlike the text readers in records_text_test.cpp.
std::expected<BellConfigPayload, std::string> read(std::string_view text) {
  return read_bell_config_payload(parsed(text));
}

// These are the last three SSL fields in written order. Tests splice them after an "enabled" key
// to make a complete BellSslConfig, because that nested record refuses any missing field.
constexpr const char* kSsl = R"("certPath":"c","keyPath":"k","keyPassphrase":"p")";

// This is the exact compact text for default_config_payload(): no spaces, 37 top-level keys in
// output order, and maxAge written as null when unset. ArrayFormFillsByPosition also uses it as
// its source of positional values.
const std::string kDefaultText =
    R"({"port":8000,"listen":false,"listenAddress":{"ipv4":"0.0.0.0","ipv6":"[::]"},)"
    R"("protocol":{"ipv4":true,"ipv6":false},"basicAuthMode":false,"enableUserAccounts":false,)"
    R"("enableDiscreetLogin":false,"perUserBasicAuth":false,)"
    R"("basicAuthUser":{"username":"user","password":"tulipcat"},"whitelistMode":true,)"
    R"("whitelist":["::1","127.0.0.1"],)"
    R"("cors":{"enabled":true,"origin":["null"],"methods":["OPTIONS"],"allowedHeaders":[],)"
    R"("exposedHeaders":[],"credentials":false,"maxAge":null},)"
    R"("requestProxy":{"enabled":false,"url":"","bypass":[]},)"
    R"("backups":{"common":{"numberOfBackups":50},"chat":{"enabled":true,"checkIntegrity":true,)"
    R"("maxTotalBackups":-1,"throttleInterval":10000}},)"
    R"("thumbnails":{"enabled":true,"format":"jpg","quality":95,)"
    R"("dimensions":{"bg":[160,90],"avatar":[96,144],"persona":[96,144]}},)"
    R"("browserLaunchEnabled":true,"browserType":"default",)"
    R"("ssl":{"enabled":false,"certPath":"","keyPath":"","keyPassphrase":""},)"
    R"("dnsPreferIPv6":false,"heartbeatInterval":0,)"
    R"("hostWhitelist":{"enabled":false,"scan":false,"hosts":[]},"whitelistImportDomains":[],)"
    R"("sessionTimeout":-1,"disableCsrfProtection":false,"securityOverride":false,)"
    R"("allowKeysExposure":false,"skipContentCheck":false,)"
    R"("logging":{"enableAccessLog":false,"minLogLevel":0},)"
    R"("performance":{"lazyLoadCharacters":false,"memoryCacheCapacity":"","useDiskCache":false},)"
    R"("cacheBuster":{"enabled":false,"userAgentPattern":""},)"
    R"("sso":{"autheliaAuth":false,"authentikAuth":false},)"
    R"("extensions":{"enabled":false,"autoUpdate":false},"enableServerPlugins":false,)"
    R"("enableServerPluginsAutoUpdate":true,"enableCorsProxy":false,)"
    R"("promptPlaceholder":"[Start a new chat]","enableDownloadableTokenizers":true})";

// The comparison is byte for byte, so any change in key order, spacing or number formatting in the
// writer fails here.
TEST(BellConfigWriting, DefaultPayloadIsWrittenWithEveryKeyInOrder) {
  EXPECT_EQ(write_bell_config_payload(default_config_payload()), kDefaultText);
}

TEST(BellConfigReading, AbsentPayloadKeysTakeTheDefaultRecord) {
  const auto defaults = default_config_payload();
  EXPECT_EQ(read("{}").value(), defaults);
  // An empty array is the positional form with no places filled, so every field falls back to its
  // default, as it does for an empty object.
  EXPECT_EQ(read("[]").value(), defaults);
  // Keys match case-sensitively and unknown keys are ignored, whatever they nest or hold, so
  // "Port" and "dnspreferipv6" change nothing.
  EXPECT_EQ(read(R"({"Port":1,"dnspreferipv6":true,"x":{"y":[null]},"z":null})").value(), defaults);

  auto port = read(R"({"port":3000})").value();
  EXPECT_EQ(port.port, 3000);
  // Resetting the one changed field and then comparing the whole record shows that reading "port"
  // touched no other field.
  port.port = defaults.port;
  EXPECT_EQ(port, defaults);

  // The command argument was parsed into a generic value: a repeated key
  // counts with its later value.
  EXPECT_EQ(read(R"({"port":1,"port":2})").value().port, 2);
}

// Values pass through as read with no range or content check: a negative port, an empty
// browserType, dimension arrays of any length and an unusual format string are all kept.
TEST(BellConfigReading, ValuesAreCarriedUnchecked) {
  auto p = read(std::string(R"({"port":-5,"heartbeatInterval":99999,"browserType":"",)") +
                R"("cors":{"enabled":false,"origin":[],"methods":[],"allowedHeaders":["a"],)"
                R"("exposedHeaders":[],"credentials":true},)"
                R"("thumbnails":{"enabled":true,"format":"webp2","quality":-1,)"
                R"("dimensions":{"bg":[],"avatar":[1,2,3],"persona":[-4]}},)"
                R"("logging":{"enableAccessLog":true,"minLogLevel":2,"extra":true},)"
                R"("backups":{"common":[50],"chat":[false,true,3,4]},)"
                R"("ssl":{"enabled":false,"enabled":true,)" +
                kSsl + "}}")
               .value();
  EXPECT_EQ(p.port, -5);
  EXPECT_EQ(p.heartbeat_interval, 99999);
  EXPECT_EQ(p.browser_type, "");
  // maxAge is absent from the cors object, so the optional stays empty; the writer still emits
  // "maxAge":null, as checked below.
  EXPECT_FALSE(p.cors.max_age);
  EXPECT_EQ(p.cors.allowed_headers, std::vector<std::string>{"a"});
  EXPECT_EQ(p.thumbnails, (BellThumbnailsConfig{true, "webp2", -1, {{}, {1, 2, 3}, {-4}}}));
  // The unknown "extra" key inside logging is dropped, so only the two known fields remain and
  // "extra" does not appear in the written text.
  EXPECT_EQ(p.logging, (BellLoggingConfig{true, 2}));
  // Nested records also accept the array form: common is read from [50], and chat from four
  // positional values.
  EXPECT_EQ(p.backups, (BellBackupsConfig{{50}, {false, true, 3, 4}}));
  // The ssl object repeats "enabled"; the generic parsed value keeps the later value, true.
  EXPECT_EQ(p.ssl, (BellSslConfig{true, "c", "k", "p"}));

  const std::string written = write_bell_config_payload(p);
  EXPECT_NE(written.find(R"("credentials":true,"maxAge":null})"), std::string::npos);
  EXPECT_NE(written.find(R"("logging":{"enableAccessLog":true,"minLogLevel":2},)"),
            std::string::npos);
  // Writing the record and reading it back gives an equal record, including the unset maxAge.
  EXPECT_EQ(read(written).value(), p);
}

// In array form, cors needs all seven places. A null seventh place reads as an unset maxAge, while
// a six-element array is refused (see the refusal list).
TEST(BellConfigReading, CorsMaxAgeMayBeAbsentButItsArrayPlaceMustBeFilled) {
  auto seven = read(R"({"cors":[true,["*"],[],[],[],false,null]})");
  ASSERT_TRUE(seven.has_value()) << seven.error();
  EXPECT_FALSE(seven->cors.max_age);

  auto with_age = read(R"({"cors":[true,["*"],[],[],[],false,600]})").value();
  EXPECT_EQ(with_age.cors.max_age, 600);
  // A present maxAge is written as a plain integer.
  EXPECT_NE(write_bell_config_payload(with_age).find(R"("maxAge":600})"), std::string::npos);
}

TEST(BellConfigReading, ArrayFormFillsByPosition) {
  // The default record as an array of its 37 values, then shortened.
  Json values = Json::array();
  // This relies on items() returning keys in text order, since place 0 must be port and place 35
  // promptPlaceholder for the checks below to hold.
  const Json defaults = parsed(kDefaultText);
  for (const auto& [key, value] : defaults.items()) values.push_back(value);
  ASSERT_EQ(values.size(), 37u);
  values[0] = 1234;
  // Dropping the last value, enableDownloadableTokenizers, leaves 36 places. The missing trailing
  // place then takes its default, true.
  values.erase(values.size() - 1);
  values[35] = "prompt";
  auto short_form = read_bell_config_payload(values).value();
  EXPECT_EQ(short_form.port, 1234);
  EXPECT_EQ(short_form.prompt_placeholder, "prompt");
  EXPECT_TRUE(short_form.enable_downloadable_tokenizers);

  // 36 + 2 = 38 values, one more than the 37 fields, so the reader refuses and reports the count
  // it saw.
  values.push_back(false);
  values.push_back(true);
  auto too_long = read_bell_config_payload(values);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), "invalid length 38, expected fewer elements in array");
}

// One input text paired with the exact error message that reading it must produce.
struct Refusal {
  std::string input;
  std::string error;
};

TEST(BellConfigReading, RefusalsNameTheRecordAndTheWantedForm) {
  const std::string ssl_head = R"({"ssl":{"enabled":true,)";
  // Integers must be whole JSON numbers within signed 64 bits: 8000.0 is refused as floating point
  // even though it is whole, and 2^63 is refused as out of range. Nested records are strict even
  // though the top level takes defaults: ssl needs all four fields, key names are case-sensitive
  // ("keypath" leaves keyPath missing), and backups needs chat. sso has two fields, so three
  // places is too many.
  const Refusal cases[] = {
      {R"("x")", "invalid type: string \"x\", expected struct BellConfigPayload"},
      {"null", "invalid type: null, expected struct BellConfigPayload"},
      {R"({"port":8000.0})", "invalid type: floating point `8000.0`, expected i64"},
      {R"({"port":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"port":"8000"})", "invalid type: string \"8000\", expected i64"},
      {R"({"whitelist":null})", "invalid type: null, expected a sequence"},
      {R"({"whitelist":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"browserType":5})", "invalid type: integer `5`, expected a string"},
      {R"({"ssl":{}})", "missing field `enabled`"},
      {R"({"ssl":{"enabled":true}})", "missing field `certPath`"},
      {R"({"ssl":null})", "invalid type: null, expected struct BellSslConfig"},
      {R"({"ssl":{"enabled":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"ssl":{"enabled":"true"}})", "invalid type: string \"true\", expected a boolean"},
      {ssl_head + R"("certPath":"c","keypath":"k","keyPassphrase":"p"}})",
       "missing field `keyPath`"},
      {R"({"ssl":[true,"c","k"]})",
       "invalid length 3, expected struct BellSslConfig with 4 elements"},
      {ssl_head + kSsl + R"(},"sso":[true,false,true]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"cors":[true,[],[],[],[],false]})",
       "invalid length 6, expected struct BellCorsConfig with 7 elements"},
      {R"({"cors":{"enabled":true,"origin":[],"methods":[],"allowedHeaders":[],)"
       R"("exposedHeaders":[],"credentials":false,"maxAge":1.5}})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"thumbnails":{"enabled":true,"format":"jpg","quality":95.0}})",
       "invalid type: floating point `95.0`, expected i64"},
      {R"({"thumbnails":{"enabled":true,"format":"jpg","quality":9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"thumbnails":[true,"jpg",1,{"bg":[1.5]}]})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"thumbnails":[true,"jpg",1,"dims"]})",
       "invalid type: string \"dims\", expected struct BellThumbnailsDimensionsConfig"},
      {R"({"hostWhitelist":{"enabled":true,"scan":true,"hosts":[1]}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"backups":{"common":"x"}})",
       "invalid type: string \"x\", expected struct BellBackupsCommonConfig"},
      {R"({"backups":{"common":[]}})",
       "invalid length 0, expected struct BellBackupsCommonConfig with 1 element"},
      {R"({"backups":{"common":[50]}})", "missing field `chat`"},
  };
  // ASSERT stops at the first input that is wrongly accepted, and the streamed input names the
  // failing case.
  for (const auto& c : cases) {
    auto result = read(c.input);
    ASSERT_FALSE(result.has_value()) << c.input;
    EXPECT_EQ(result.error(), c.error) << c.input;
  }
}

}  // namespace
}  // namespace mbl
