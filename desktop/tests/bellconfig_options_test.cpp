// The options of config.yaml: the read rules, the update that keeps every
// other key in place, and the option commands through the real dispatcher.
#include "mossbell/bellconfig/config_options.h"

#include <gtest/gtest.h>

#include "mossbell/bellconfig/default_config.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/parsed_json.h"
#include "support/temp_launcher.h"

namespace mbl {
namespace {
namespace fs = std::filesystem;
using testing::Answer;
using testing::FakeApp;
using testing::invoke_command;
using testing::parsed;
using testing::read_file;
using testing::TempLauncher;
using testing::write_file;

Json read_as_json(const std::string& yaml) {
  auto read = read_config_options(yaml);
  EXPECT_TRUE(read) << read.error() << "\n" << yaml;
  return read ? to_json(*read) : Json();
}

TEST(ConfigOptionsRead, FollowsTheRuleOfEachType) {
  struct Case {
    std::string yaml;
    std::string pointer;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"port: 9000", "/port", 9000},
      {"port: '8080'", "/port", 8000},
      {"port: 80.5", "/port", 8000},
      {"port: 99999999999999999999", "/port", 8000},
      {"port: 70000", "/port", 70000},
      {"port: !custom 9001", "/port", 9001},
      {"port: !!str 9001", "/port", 8000},
      {"port:", "/port", 8000},
      {"port: true", "/port", 8000},
      {"listen: true", "/listen", true},
      {"listen: 'true'", "/listen", false},
      {"listen: yes", "/listen", false},
      {"basicAuthUser: {password: 123}", "/basicAuthUser/password", "tulipcat"},
      {"basicAuthUser: {password: ''}", "/basicAuthUser/password", ""},
      {"basicAuthUser: {password: '123'}", "/basicAuthUser/password", "123"},
      {"whitelist: [a, 1, b, null]", "/whitelist", Json{"a", "b"}},
      {"whitelist: [1]", "/whitelist", Json::array()},
      {"whitelist: []", "/whitelist", Json::array()},
      {"whitelist: a", "/whitelist", Json{"::1", "127.0.0.1"}},
      {"thumbnails: {dimensions: {bg: [1.5, x]}}", "/thumbnails/dimensions/bg", Json{160, 90}},
      {"thumbnails: {dimensions: {bg: [10, x, 20]}}", "/thumbnails/dimensions/bg", Json{10, 20}},
      {"thumbnails: {dimensions: 5}", "/thumbnails/dimensions/avatar", Json{96, 144}},
      {"cors: {maxAge: 60}", "/cors/maxAge", 60},
      {"cors: {maxAge: '60'}", "/cors/maxAge", nullptr},
      {"cors: {}", "/cors/enabled", true},
      {"cors: [1]", "/cors/origin", Json{"null"}},
      {"backups: {common: 5}", "/backups/common/numberOfBackups", 50},
      {"backups: {chat: {maxTotalBackups: -7}}", "/backups/chat/maxTotalBackups", -7},
      {"sessionTimeout: -5", "/sessionTimeout", -5},
      {"logging: {minLogLevel: -3}", "/logging/minLogLevel", -3},
      {"browserLaunch: {enabled: false, browser: chrome}", "/browserLaunchEnabled", false},
      {"browserLaunch: {enabled: false, browser: chrome}", "/browserType", "chrome"},
      {"promptPlaceholder: 5", "/promptPlaceholder", "[Start a new chat]"},
      // A present section takes the served application's values, an
      // absent (or not a mapping) one the empty values.
      {"a: 1", "/ssl/certPath", ""},
      {"ssl: {}", "/ssl/certPath", "./certs/cert.pem"},
      {"ssl: 5", "/ssl/keyPath", ""},
      {"ssl: {}", "/ssl/keyPath", "./certs/privkey.pem"},
      {"a: 1", "/hostWhitelist/scan", false},
      {"hostWhitelist: {}", "/hostWhitelist/scan", true},
      {"a: 1", "/logging/enableAccessLog", false},
      {"logging: {}", "/logging/enableAccessLog", true},
      {"performance: ~", "/performance/memoryCacheCapacity", ""},
      {"performance: {}", "/performance/memoryCacheCapacity", "100mb"},
      {"performance: {}", "/performance/useDiskCache", true},
      {"a: 1", "/extensions/enabled", false},
      {"extensions: {}", "/extensions/autoUpdate", true},
      {"!tagged {port: 1234}", "/port", 1234},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_as_json(c.yaml + "\n").at(Json::json_pointer(c.pointer)), c.expected) << c.yaml;
}

TEST(ConfigOptionsRead, RefusesWhatIsNotOneMappingDocument) {
  for (const std::string text : {"", "# nothing\n", "a: [\n", "a: 1\n---\nb: 2\n"}) {
    const auto read = read_config_options(text);
    ASSERT_FALSE(read) << text;
    EXPECT_TRUE(read.error().starts_with("解析配置失败: ")) << read.error();
    EXPECT_GT(read.error().size(), std::string("解析配置失败: ").size());
  }
  for (const std::string text : {"- a\n", "~\n", "8000\n"})
    EXPECT_EQ(read_config_options(text).error(), "配置文件格式无效，根节点必须是对象") << text;
}

TEST(ConfigOptionsRead, TheDefaultFileGivesItsOwnValues) {
  const Json p = read_as_json(std::string(kDefaultConfigYaml));
  EXPECT_EQ(p["port"], 11451);
  EXPECT_EQ(p["listen"], true);
  EXPECT_EQ(p["cors"]["enabled"], false);
  EXPECT_EQ(p["basicAuthUser"]["password"], std::string(kDefaultBasicAuthPassword));
  EXPECT_EQ(p["listenAddress"]["ipv6"], "[::]");
}

// A payload whose strings all need care on the way to the file.
BellConfigPayload tricky_payload() {
  BellConfigPayload p = default_config_payload();
  p.port = 70000;
  p.listen_address = {"true", "8000"};
  p.basic_auth_user = {"null", "a: b #x"};
  p.whitelist = {"~", "", " a", "yes"};
  p.cors.max_age = 600;
  p.request_proxy.url = "line1\nline2";
  p.thumbnails.format = "中文";
  p.thumbnails.quality = -5;
  p.browser_type = "#x";
  p.ssl = {true, "'quoted'", "[x]", "p@ss: word"};
  p.performance.memory_cache_capacity = "1e3";
  p.prompt_placeholder = "";
  p.session_timeout = 3600;
  return p;
}

TEST(ConfigOptionsApply, KeepsEveryOtherKeyInItsPlace) {
  const std::string input =
      "# a comment\n"
      "custom: &c {deep: [1, 2]}\n"
      "port: 8000\n"
      "cors:\n  unknownInside: keep\n  enabled: false\n"
      "alias: *c\n"
      "sessionTimeout: 5\n";
  auto doc = parse_yaml_document(input);
  ASSERT_TRUE(doc);
  const BellConfigPayload p = tricky_payload();
  ASSERT_TRUE(apply_config_options(*doc, p, OptionScope::global));
  std::vector<std::string> keys;
  for (const auto& e : doc->entries) keys.push_back(e.key.text);
  ASSERT_GE(keys.size(), 6u);
  EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 5)),
            (std::vector<std::string>{"custom", "port", "cors", "alias", "sessionTimeout"}));
  EXPECT_EQ(keys[5], "listen") << "new keys follow in table order";
  const YamlNode* cors = doc->find("cors");
  EXPECT_EQ(cors->entries[0].key.text, "unknownInside");
  EXPECT_EQ(cors->entries[1].key.text, "enabled");
  auto text = emit_yaml(*doc);
  ASSERT_TRUE(text);
  auto back = parse_yaml_document(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->find("alias")->find("deep")->items.size(), 2u);
  EXPECT_EQ(back->find("cors")->find("unknownInside")->text, "keep");
  auto reread = read_config_options(*text);
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, p) << *text;
}

TEST(ConfigOptionsApply, PerVersionScopeLeavesTheServerOptions) {
  auto doc = parse_yaml_document("sessionTimeout: 5\nssl:\n");
  ASSERT_TRUE(doc);
  const BellConfigPayload p = tricky_payload();
  ASSERT_TRUE(apply_config_options(*doc, p, OptionScope::per_version));
  EXPECT_EQ(doc->find("sessionTimeout")->as_int64(), 5);
  EXPECT_EQ(doc->find("ssl")->kind, YamlNode::Kind::null);
  EXPECT_EQ(doc->find("port")->as_int64(), 70000);
  EXPECT_EQ(doc->find("cors")->find("maxAge")->as_int64(), 600);
  // The global scope stops at the section that is not a mapping.
  EXPECT_EQ(apply_config_options(*doc, p, OptionScope::global).error(), "ssl 配置格式无效");
}

TEST(ConfigOptionsApply, NullMaxAgeIsWrittenAsNull) {
  auto doc = parse_yaml_document("cors: {maxAge: 5}\n");
  ASSERT_TRUE(doc);
  ASSERT_TRUE(apply_config_options(*doc, default_config_payload(), OptionScope::per_version));
  EXPECT_EQ(doc->find("cors")->find("maxAge")->kind, YamlNode::Kind::null);
}

// ---- the commands, on a launcher in a temporary folder

class OptionCommands : public ::testing::Test {
 protected:
  fs::path config_yaml() const { return launcher_.data() / "qv_data" / "config.yaml"; }
  void set_settings(const std::string& json) { write_file(launcher_.data() / "config.json", json); }
  Answer call(const std::string& name, Json args = Json::object()) {
    auto answer = invoke_command(app_, name, std::move(args));
    EXPECT_TRUE(answer) << name;
    return answer.value_or(Answer{});
  }

  TempLauncher launcher_;
  FakeApp app_;
};

TEST_F(OptionCommands, ReadingCreatesTheDefaultFileAndIgnoresTheVersion) {
  const Answer global = call("get_mossbell_global_config_options");
  ASSERT_TRUE(global.ok) << global.json;
  EXPECT_EQ(read_file(config_yaml()), kDefaultConfigYaml);
  EXPECT_EQ(parsed(global.json)["port"], 11451);
  for (const std::string version : {"", "1.12.0", "/some/folder"})
    EXPECT_EQ(call("get_mossbell_config_options", {{"version", version}}), global) << version;
}

TEST_F(OptionCommands, UpdatesAnswerTheRecordAndRewriteTheFile) {
  set_settings(R"({"regionAutoConfigured": true, "lang": "en"})");
  ASSERT_TRUE(call("get_mossbell_global_config_options").ok);
  write_file(config_yaml(), read_file(config_yaml()) + "# my note\nunknownKey: [x]\n");
  const Json payload = to_json(tricky_payload());
  const Answer per_version = call("update_mossbell_config_options", {{"version", "x"}, {"config", payload}});
  ASSERT_TRUE(per_version.ok) << per_version.json;
  EXPECT_EQ(parsed(per_version.json), payload);
  const Json after = parsed(call("get_mossbell_global_config_options").json);
  EXPECT_EQ(after["sessionTimeout"], -1) << "per-version updates leave the server options";
  EXPECT_EQ(after["listenAddress"], payload["listenAddress"]);

  testing::LogCapture log;
  const Answer global = call("update_mossbell_global_config_options", {{"config", payload}});
  ASSERT_TRUE(global.ok) << global.json;
  EXPECT_EQ(parsed(call("get_mossbell_global_config_options").json), payload);
  const std::string text = read_file(config_yaml());
  EXPECT_EQ(text.find("# my note"), std::string::npos);
  EXPECT_NE(text.find("unknownKey:\n- x\n"), std::string::npos) << text;
  const std::string lines = log.text();
  EXPECT_NE(lines.find("Starting to save global bell config, dnsPreferIPv6=false"), std::string::npos);
  EXPECT_NE(lines.find("Global bell config saved successfully to: " + config_yaml().string()),
            std::string::npos) << lines;
  EXPECT_EQ(lines.find("p@ss: word"), std::string::npos) << "the SSL passphrase is never logged";
  EXPECT_EQ(lines.find("a: b #x"), std::string::npos) << "the password is never logged";
}

TEST_F(OptionCommands, FailureTextsFollowTheFormAndTheLanguage) {
  set_settings(R"({"regionAutoConfigured": true, "lang": "en"})");
  fs::create_directories(config_yaml().parent_path());
  write_file(config_yaml(), "a: [\n");
  const Json payload = to_json(default_config_payload());
  const Answer read = call("get_mossbell_config_options", {{"version", ""}});
  EXPECT_FALSE(read.ok);
  EXPECT_TRUE(parsed(read.json).get<std::string>().starts_with("解析配置失败: ")) << read.json;
  const Answer update = call("update_mossbell_global_config_options", {{"config", payload}});
  EXPECT_TRUE(parsed(update.json).get<std::string>().starts_with("Parse failed: ")) << update.json;

  set_settings(R"({"regionAutoConfigured": true, "lang": "zh-CN"})");
  const Answer zh = call("update_mossbell_global_config_options", {{"config", payload}});
  EXPECT_TRUE(parsed(zh.json).get<std::string>().starts_with("解析配置失败：")) << zh.json;

  write_file(config_yaml(), "ssl:\nport: 1\n");
  const Answer bad_section = call("update_mossbell_global_config_options", {{"config", payload}});
  EXPECT_EQ(bad_section, (Answer{false, "\"ssl 配置格式无效\""}));
  EXPECT_EQ(read_file(config_yaml()), "ssl:\nport: 1\n");
  EXPECT_TRUE(call("update_mossbell_config_options", {{"version", ""}, {"config", payload}}).ok);

  write_file(config_yaml(), "- a\n");
  for (const std::string name : {"get_mossbell_global_config_options"})
    EXPECT_EQ(call(name), (Answer{false, "\"配置文件格式无效，根节点必须是对象\""}));
  write_file(config_yaml(), "\xff\xfe");
  EXPECT_TRUE(parsed(call("get_mossbell_global_config_options").json)
                  .get<std::string>()
                  .starts_with("读取失败："));
}

TEST_F(OptionCommands, AConfigWithoutThumbnailsWritesTheRecordDefaults) {
  Json payload = to_json(default_config_payload());
  payload.erase("thumbnails");
  ASSERT_TRUE(call("update_mossbell_global_config_options", {{"config", payload}}).ok);
  const Json after = parsed(call("get_mossbell_global_config_options").json);
  EXPECT_EQ(after["thumbnails"], to_json(default_config_payload())["thumbnails"]);
}

}  // namespace
}  // namespace mbl
