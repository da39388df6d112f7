/*
 * Checks AppConfig, the settings record. read() goes from text through the generic parsed value to
 * read_app_config_value; writing has a pretty file form and a compact reply form. Absent keys take
 * values from default_app_config(), including URLs built with endpoint(), and nested records
 * default field by field. Each refused value yields a message naming the kind found and the type
 * wanted. full_record() sets many fields away from their defaults, so both writers and the round
 * trip are exercised with non-default values.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/parsed_json.h"
#include "types/app_config.h"
#include "utils/endpoints.h"

namespace mbl {
namespace {

using testing::parsed;

// The text is parsed into a value first, so refusals from this path carry no text position.
std::expected<AppConfig, std::string> read(std::string_view text) {
  return read_app_config_value(parsed(text));
}

// One input text paired with the exact error that reading it must give.
struct Refusal {
  std::string input;
  std::string error;
};

TEST(AppConfigReading, RefusedValuesNameWhatWasFoundAndWanted) {
  // Narrow and unsigned integers are range-checked: scanCpuCores refuses -1, window fields must
  // fit a signed 32-bit integer, and the proxy port must fit 0..65535. The proxy mode takes a
  // lowercase word or a map with exactly one key whose value is null, and a null mode is refused
  // rather than defaulted. In array form the second place is theme, so 5 is refused. The array
  // form has 20 places, one per top-level key, so 21 elements is too many.
  const Refusal cases[] = {
      {"null", "invalid type: null, expected struct AppConfig"},
      {"5", "invalid type: integer `5`, expected struct AppConfig"},
      {"true", "invalid type: boolean `true`, expected struct AppConfig"},
      {R"("x")", "invalid type: string \"x\", expected struct AppConfig"},
      {R"({"lang":null})", "invalid type: null, expected a string"},
      {R"({"theme":["dark"]})", "invalid type: sequence, expected a string"},
      {R"({"githubProxy":null})", "invalid type: null, expected struct GithubProxyConfig"},
      {R"({"mossbell":"1.0"})", "invalid type: string \"1.0\", expected struct MossBellConfig"},
      {R"({"localMossbellList":null})", "invalid type: null, expected a sequence"},
      {R"({"localMossbellList":{}})", "invalid type: map, expected a sequence"},
      {R"({"localMossbellList":["x"]})",
       "invalid type: string \"x\", expected struct LocalBellItem"},
      {R"({"scanCpuCores":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"scanCpuCores":2.5})", "invalid type: floating point `2.5`, expected usize"},
      {R"({"scanCpuCores":"4"})", "invalid type: string \"4\", expected usize"},
      {R"({"rememberWindowPosition":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"setupCheckpoint":false})", "invalid type: boolean `false`, expected a string"},
      {R"({"windowPosition":"x"})", "invalid type: string \"x\", expected struct WindowPosition"},
      {R"({"windowPosition":{"x":null}})", "invalid type: null, expected i32"},
      {R"({"windowPosition":{"width":1.0}})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"windowPosition":{"width":3000000000}})",
       "invalid value: integer `3000000000`, expected i32"},
      {R"({"windowPosition":{"y":-2147483649}})",
       "invalid value: integer `-2147483649`, expected i32"},
      {R"({"windowPosition":[1,2,3,4,5]})", "invalid length 5, expected fewer elements in array"},
      {R"({"githubProxy":{"url":null}})", "invalid type: null, expected a string"},
      {R"({"mossbell":{"version":null}})", "invalid type: null, expected struct LocalBellItem"},
      {R"({"mossbell":{"version":{"path":null}}})", "invalid type: null, expected a string"},
      {R"({"mossbell":{"version":{"hasNodeModules":"yes"}}})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"networkProxy":{"port":65536}})", "invalid value: integer `65536`, expected u16"},
      {R"({"networkProxy":{"port":-1}})", "invalid value: integer `-1`, expected u16"},
      {R"({"networkProxy":{"port":80.0}})", "invalid type: floating point `80.0`, expected u16"},
      {R"({"networkProxy":{"host":null}})", "invalid type: null, expected a string"},
      {R"({"networkProxy":{"mode":"None"}})",
       "unknown variant `None`, expected one of `none`, `system`, `custom`"},
      {R"({"networkProxy":{"mode":{"bogus":null}}})",
       "unknown variant `bogus`, expected one of `none`, `system`, `custom`"},
      {R"({"networkProxy":{"mode":{}}})", "invalid value: map, expected map with a single key"},
      {R"({"networkProxy":{"mode":{"bogus":null,"none":null}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"networkProxy":{"mode":{"custom":1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"networkProxy":{"mode":null}})", "invalid type: null, expected string or map"},
      {R"({"networkProxy":{"mode":["none"]}})", "invalid type: sequence, expected string or map"},
      {R"(["en", 5])", "invalid type: integer `5`, expected a string"},
      {"[" +
           std::string("\"a\",\"b\",true,null,{},{},\"r\",[],null,true,true,true,true,true,null,"
                       "true,true,\"normal\",{},\"global\",0") +
           "]",
       "invalid length 21, expected fewer elements in array"},
  };
  // ASSERT stops at the first input that is wrongly accepted; the streamed input names that case.
  for (const auto& c : cases) {
    auto result = read(c.input);
    ASSERT_FALSE(result.has_value()) << c.input;
    EXPECT_EQ(result.error(), c.error) << c.input;
  }
}

TEST(AppConfigReading, AbsentKeysTakeTheirDefaults) {
  const AppConfig defaults = default_app_config();
  EXPECT_EQ(read("{}").value(), defaults);
  // An empty array fills no places, so it gives the same defaults as an empty object.
  EXPECT_EQ(read("[]").value(), defaults);

  auto lang_only = read(R"({"lang":"en"})").value();
  EXPECT_EQ(lang_only.lang, "en");
  lang_only.lang = defaults.lang;
  EXPECT_EQ(lang_only, defaults);

  // Keys are case-sensitive, so "Lang" is ignored along with the unknown nested content.
  EXPECT_EQ(read(R"({"Lang":"en","unknown":{"deep":[1,{"x":null}]}})").value(), defaults);

  // Two elements fill lang and theme by place; later places such as data_mode and npm_registry
  // keep their defaults.
  auto two = read(R"(["en","dark"])").value();
  EXPECT_EQ(two.lang, "en");
  EXPECT_EQ(two.theme, "dark");
  EXPECT_EQ(two.data_mode, "global");
  EXPECT_EQ(two.npm_registry, endpoint(endpoints::kNpmRegistryOfficial));
}

TEST(AppConfigReading, NullGivesNoneForOptionalFields) {
  // For optional fields, null means unset rather than a type error, unlike null for a required
  // string such as lang.
  auto config = read(R"({"windowPosition":null,"scanCpuCores":null,"setupCheckpoint":null})");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_FALSE(config->window_position);
  EXPECT_FALSE(config->scan_cpu_cores);
  EXPECT_FALSE(config->setup_checkpoint);

  // Zero is stored as a real value, not treated as unset.
  auto zero = read(R"({"scanCpuCores":0,"setupCheckpoint":"START"})").value();
  EXPECT_EQ(zero.scan_cpu_cores, 0u);
  EXPECT_EQ(zero.setup_checkpoint, "START");
  // scanCpuCores holds the full unsigned 64-bit range.
  EXPECT_EQ(read(R"({"scanCpuCores":18446744073709551615})").value().scan_cpu_cores,
            18446744073709551615u);
}

TEST(NestedSettingsReading, EveryFieldIsDefaulted) {
  auto config = read(R"({
    "windowPosition": {"x": -5, "y": 7},
    "githubProxy": {"enable": true},
    "mossbell": {},
    "localMossbellList": [{"version": "1.0", "extra": 1}, ["/p", "2.0", true], []],
    "networkProxy": {}
  })")
                    .value();
  EXPECT_EQ(config.window_position, (WindowPosition{-5, 7, std::nullopt, std::nullopt}));
  EXPECT_EQ(config.github_proxy, (GithubProxyConfig{true, endpoint(endpoints::kAcceleratorDefault)}));
  EXPECT_EQ(config.mossbell, MossBellConfig{});
  ASSERT_EQ(config.local_mossbell_list.size(), 3u);
  // The unknown "extra" key is ignored; path defaults to empty and hasNodeModules to false.
  EXPECT_EQ(config.local_mossbell_list[0], (LocalBellItem{"", "1.0", false}));
  // The array form of LocalBellItem is path, version, hasNodeModules, in that order.
  EXPECT_EQ(config.local_mossbell_list[1], (LocalBellItem{"/p", "2.0", true}));
  EXPECT_EQ(config.local_mossbell_list[2], LocalBellItem{});
  EXPECT_EQ(config.network_proxy, (NetworkProxyConfig{ProxyMode::none, "127.0.0.1", 7890}));

  // An empty object and an empty array both give a WindowPosition with every field at its default.
  EXPECT_EQ(read(R"({"windowPosition":{}})").value().window_position, WindowPosition{});
  EXPECT_EQ(read(R"({"windowPosition":[]})").value().window_position, WindowPosition{});
  // A null place leaves that optional unset: here width is skipped and height becomes 600.
  EXPECT_EQ(read(R"({"windowPosition":[1,2,null,600]})").value().window_position,
            (WindowPosition{1, 2, std::nullopt, 600}));
}

TEST(NestedSettingsReading, ProxyModeAcceptsItsWordsAndTheSingleKeyMap) {
  const std::pair<const char*, ProxyMode> cases[] = {
      {R"("none")", ProxyMode::none},
      {R"("system")", ProxyMode::system},
      {R"("custom")", ProxyMode::custom},
      {R"({"custom":null})", ProxyMode::custom},
  };
  for (const auto& [mode, expected] : cases) {
    // fmt needs doubled braces to emit literal ones. Each mode is paired with port 65535, the
    // largest value the u16 port accepts.
    auto config = read(fmt::format(R"({{"networkProxy":{{"mode":{},"port":65535}}}})", mode));
    ASSERT_TRUE(config.has_value()) << mode << ": " << config.error();
    EXPECT_EQ(config->network_proxy.mode, expected) << mode;
    EXPECT_EQ(config->network_proxy.port, 65535);
  }
}

// lang holds a quote, a newline and a non-ASCII character to exercise escaping. height and the
// fields not set here keep their defaults, so launchMode stays "normal" in the written text.
AppConfig full_record() {
  AppConfig c;
  c.lang = "a\"b\n铃";
  c.theme = "dark";
  c.remember_window_position = false;
  c.window_position = WindowPosition{-10, 20, 1280, std::nullopt};
  c.github_proxy = {true, "https://prefix.example/"};
  c.mossbell.version = {"C:\\x", "1.0", false};
  c.npm_registry = "https://registry.example/";
  c.local_mossbell_list = {{"", "1.12.0", true}, {"/opt/bell", "2.0", false}};
  c.scan_cpu_cores = 4;
  c.region_auto_configured = true;
  c.setup_checkpoint = "QV_INSTALLED:1.12.0";
  c.network_proxy = {ProxyMode::custom, "10.0.0.1", 8080};
  c.data_mode = "local";
  return c;
}

TEST(AppConfigWriting, FileFormIsPrettyWithEveryKeyInOrder) {
  // The file form indents by two spaces, puts a space after each colon, and writes non-ASCII as
  // raw UTF-8 while escaping the quote and newline.
  EXPECT_EQ(write_app_config_pretty(full_record()), R"({
  "lang": "a\"b\n铃",
  "theme": "dark",
  "rememberWindowPosition": false,
  "windowPosition": {
    "x": -10,
    "y": 20,
    "width": 1280,
    "height": null
  },
  "githubProxy": {
    "enable": true,
    "url": "https://prefix.example/"
  },
  "mossbell": {
    "version": {
      "path": "C:\\x",
      "version": "1.0",
      "hasNodeModules": false
    }
  },
  "npmRegistry": "https://registry.example/",
  "localMossbellList": [
    {
      "path": "",
      "version": "1.12.0",
      "hasNodeModules": true
    },
    {
      "path": "/opt/bell",
      "version": "2.0",
      "hasNodeModules": false
    }
  ],
  "scanCpuCores": 4,
  "regionAutoConfigured": true,
  "initialSetupCompleted": false,
  "enableAnimations": true,
  "hasScannedOnce": false,
  "autoRepairGit": true,
  "setupCheckpoint": "QV_INSTALLED:1.12.0",
  "useSystemNode": true,
  "useSystemGit": true,
  "launchMode": "normal",
  "networkProxy": {
    "mode": "custom",
    "host": "10.0.0.1",
    "port": 8080
  },
  "dataMode": "local"
})");
}

TEST(AppConfigWriting, ReplyFormIsCompact) {
  // Same record and key order as the file form, with no whitespace at all.
  EXPECT_EQ(
      write_app_config_compact(full_record()),
      R"({"lang":"a\"b\n铃","theme":"dark","rememberWindowPosition":false,)"
      R"("windowPosition":{"x":-10,"y":20,"width":1280,"height":null},)"
      R"("githubProxy":{"enable":true,"url":"https://prefix.example/"},)"
      R"("mossbell":{"version":{"path":"C:\\x","version":"1.0","hasNodeModules":false}},)"
      R"("npmRegistry":"https://registry.example/",)"
      R"("localMossbellList":[{"path":"","version":"1.12.0","hasNodeModules":true},)"
      R"({"path":"/opt/bell","version":"2.0","hasNodeModules":false}],)"
      R"("scanCpuCores":4,"regionAutoConfigured":true,"initialSetupCompleted":false,)"
      R"("enableAnimations":true,"hasScannedOnce":false,"autoRepairGit":true,)"
      R"("setupCheckpoint":"QV_INSTALLED:1.12.0","useSystemNode":true,"useSystemGit":true,)"
      R"("launchMode":"normal","networkProxy":{"mode":"custom","host":"10.0.0.1","port":8080},)"
      R"("dataMode":"local"})");
}

TEST(AppConfigWriting, DefaultRecordWritesNullsAndAnEmptyList) {
  const std::string text = write_app_config_compact(default_app_config());
  // Unset optionals are written as null and the empty list as []. The expected text is built with
  // fmt so the default URLs come from endpoint() instead of being repeated here.
  EXPECT_EQ(
      text,
      fmt::format(R"({{"lang":"auto","theme":"auto","rememberWindowPosition":true,)"
                  R"("windowPosition":null,"githubProxy":{{"enable":false,"url":"{}"}},)"
                  R"("mossbell":{{"version":{{"path":"","version":"","hasNodeModules":false}}}},)"
                  R"("npmRegistry":"{}","localMossbellList":[],"scanCpuCores":null,)"
                  R"("regionAutoConfigured":false,"initialSetupCompleted":false,)"
                  R"("enableAnimations":true,"hasScannedOnce":false,"autoRepairGit":true,)"
                  R"("setupCheckpoint":null,"useSystemNode":true,"useSystemGit":true,)"
                  R"("launchMode":"normal","networkProxy":{{"mode":"none",)"
                  R"("host":"127.0.0.1","port":7890}},"dataMode":"global"}})",
                  endpoint(endpoints::kAcceleratorDefault), endpoint(endpoints::kNpmRegistryOfficial)));
  // The pretty writer keeps an empty list on one line as [] rather than splitting its brackets
  // across lines.
  EXPECT_NE(write_app_config_pretty(default_app_config()).find("\n  \"localMossbellList\": [],\n"),
            std::string::npos);
}

TEST(AppConfigWriting, BothFormsReadBackToTheSameRecord) {
  // Both writers must produce text that reads back equal, for the non-default and the default
  // record alike.
  for (const AppConfig& record : {full_record(), default_app_config()}) {
    EXPECT_EQ(read(write_app_config_pretty(record)).value(), record);
    EXPECT_EQ(read(write_app_config_compact(record)).value(), record);
  }
}

TEST(AppConfigWriting, UnknownKeysAreLostOnTheWayBack) {
  // Only known fields survive a read and write: "later" and the nested "x" are dropped, and the
  // missing nested path and hasNodeModules are filled with defaults.
  auto config = read(R"({"later":1,"lang":"en","mossbell":{"version":{"version":"1","x":2}}})");
  const std::string text = write_app_config_compact(config.value());
  EXPECT_EQ(text.find("later"), std::string::npos);
  EXPECT_NE(text.find(R"("mossbell":{"version":{"path":"","version":"1","hasNodeModules":false}})"),
            std::string::npos);
}

TEST(LocalBellItemWriting, CompactFormEscapesTheBackslash) {
  EXPECT_EQ(write_record(LocalBellItem{"C:\\x", "1.0", false}),
            R"({"path":"C:\\x","version":"1.0","hasNodeModules":false})");
  // The raw string holds a JSON escape, so the parsed path is C:\x with one backslash, which the
  // writer escapes again. The two-element array leaves hasNodeModules false.
  auto item = read_value<LocalBellItem>(parsed(R"(["C:\\x","1.0"])"));
  ASSERT_TRUE(item.has_value()) << item.error();
  EXPECT_EQ(*item, (LocalBellItem{"C:\\x", "1.0", false}));
}

}  // namespace
}  // namespace mbl
