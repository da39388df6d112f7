/*
 * Pins the built-in default config text in two ways. The raw text must keep an exact size, line
 * count and character set, and must lay out sequences in a fixed way. Parsed with yaml-cpp, it
 * must show the top-level keys in file order and hold selected values, checking whether each one
 * was quoted. The helper at() walks the parsed tree with one slash-separated path string per case.
 */
#include "mossbell/bellconfig/default_config.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using mbl::kDefaultConfigYaml;

namespace {

// Walks "a/b/c" through nested mappings; sequence items are "name#index".
YAML::Node at(YAML::Node node, const std::string& path) {
  // Returns an undefined node as soon as a key or index is missing; the loop then stops, so later
  // parts are never looked up.
  std::istringstream parts(path);
  std::string part;
  while (node.IsDefined() && std::getline(parts, part, '/')) {
    const auto hash = part.find('#');
    // reset() rebinds; assigning a node would overwrite the tree instead.
    if (hash == std::string::npos) {
      node.reset(node[part]);
    } else {
      // For "whitelist#1" this looks up key "whitelist" and then item 1 of its sequence.
      node.reset(node[part.substr(0, hash)][std::stoi(part.substr(hash + 1))]);
    }
  }
  return node;
}

}  // namespace

// The byte and newline counts are exact, so any edit to the default text must update these numbers
// as well.
TEST(DefaultConfigYaml, HasTheExactShapeOfTheShippedFile) {
  EXPECT_EQ(kDefaultConfigYaml.size(), 2659u);
  EXPECT_EQ(std::count(kDefaultConfigYaml.begin(), kDefaultConfigYaml.end(), '\n'), 140);
  ASSERT_FALSE(kDefaultConfigYaml.empty());
  EXPECT_EQ(kDefaultConfigYaml.back(), '\n');
  EXPECT_EQ(kDefaultConfigYaml.find('\r'), std::string_view::npos);
  // No comments, tabs, carriage returns or document markers anywhere in the text.
  EXPECT_EQ(kDefaultConfigYaml.find('#'), std::string_view::npos);
  EXPECT_EQ(kDefaultConfigYaml.find('\t'), std::string_view::npos);
  EXPECT_EQ(kDefaultConfigYaml.find("---"), std::string_view::npos);
  // A test of c > 0 rejects NUL and, where char is signed, every byte of 0x80 or above.
  EXPECT_TRUE(std::all_of(kDefaultConfigYaml.begin(), kDefaultConfigYaml.end(),
                          [](char c) { return c > 0; }))
      << "the file is plain ASCII";
}

// Each fragment starts with a newline so that it matches whole lines: items sit at their key's
// indent and empty sequences are written inline as [].
TEST(DefaultConfigYaml, WritesSequencesAtTheIndentOfTheirKeyAndEmptyOnesInline) {
  for (std::string_view fragment : {
           "\nwhitelist:\n- ::1\n- 127.0.0.1\nwhitelistDockerHosts: true\n",
           "\n  origin:\n  - 'null'\n  methods:\n  - OPTIONS\n  allowedHeaders: []\n",
           "\n    bg:\n    - 160\n    - 90\n",
           "\nrequestOverrides: []\n",
           "\n  hosts: []\n",
           "\nbackups:\n  common:\n    numberOfBackups: 50\n  chat:\n",
       }) {
    EXPECT_NE(kDefaultConfigYaml.find(fragment), std::string_view::npos) << fragment;
  }
}

// yaml-cpp iterates a mapping in document order, so the keys can be compared as an ordered list.
TEST(DefaultConfigYaml, ParsesToTheTopLevelKeysInFileOrder) {
  const YAML::Node root = YAML::Load(std::string(kDefaultConfigYaml));
  ASSERT_TRUE(root.IsMap());
  std::vector<std::string> keys;
  for (const auto& entry : root) keys.push_back(entry.first.as<std::string>());
  const std::vector<std::string> expected = {
      "dataRoot", "listen", "listenAddress", "protocol", "dnsPreferIPv6", "browserLaunch", "port",
      "heartbeatInterval", "ssl", "whitelistMode", "enableForwardedWhitelist", "whitelist",
      "whitelistDockerHosts", "basicAuthMode", "basicAuthUser", "enableCorsProxy", "cors",
      "requestProxy", "enableUserAccounts", "enableDiscreetLogin", "perUserBasicAuth", "sso",
      "hostWhitelist", "sessionTimeout", "disableCsrfProtection", "securityOverride", "logging",
      "rateLimiting", "backups", "thumbnails", "performance", "cacheBuster", "allowKeysExposure",
      "skipContentCheck", "whitelistImportDomains", "requestOverrides", "extensions",
      "enableDownloadableTokenizers", "promptPlaceholder", "openai", "deepl", "mistral", "ollama",
      "claude", "gemini", "enableServerPlugins", "enableServerPluginsAutoUpdate"};
  EXPECT_EQ(keys, expected);
}

TEST(DefaultConfigYaml, HoldsTheShippedValues) {
  const YAML::Node root = YAML::Load(std::string(kDefaultConfigYaml));
  // Quoted scalars carry the non-specific tag "!": they stay texts even where
  // the plain form would read as null, a flow sequence or an empty value.
  struct Case {
    std::string path;
    std::string value;
    bool quoted;
  };
  // Only the texts that would otherwise parse differently are quoted: "[::]", "null", the empty
  // texts and the bracketed placeholder.
  const std::vector<Case> cases = {
      {"dataRoot", "./", false},
      {"listenAddress/ipv6", "[::]", true},
      {"browserLaunch/port", "-1", false},
      {"port", "11451", false},
      {"ssl/keyPath", "./certs/privkey.pem", false},
      {"ssl/keyPassphrase", "", true},
      {"whitelist#1", "127.0.0.1", false},
      {"basicAuthUser/password", std::string(mbl::kDefaultBasicAuthPassword), false},
      {"cors/origin#0", "null", true},
      {"requestProxy/bypass#2", "::1", false},
      {"backups/chat/throttleInterval", "10000", false},
      {"thumbnails/dimensions/persona#1", "144", false},
      {"performance/memoryCacheCapacity", "100mb", false},
      {"cacheBuster/userAgentPattern", "", true},
      {"whitelistImportDomains#0", "localhost", false},
      {"whitelistImportDomains#4", "ghfast.top", false},
      {"promptPlaceholder", "[Start a new chat]", true},
      {"gemini/image/personGeneration", "allow_adult", false},
      {"enableServerPluginsAutoUpdate", "true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const YAML::Node node = at(root, c.path);
    // An ASSERT inside the loop ends the whole test at the first non-scalar; SCOPED_TRACE names
    // the path that failed.
    ASSERT_TRUE(node.IsScalar());
    EXPECT_EQ(node.Scalar(), c.value);
    EXPECT_EQ(node.Tag() == "!", c.quoted);
  }

  // maxAge must exist and be an explicit null; a missing key would give an undefined node instead.
  EXPECT_TRUE(at(root, "cors/maxAge").IsNull());
  for (const char* path : {"cors/allowedHeaders", "cors/exposedHeaders", "hostWhitelist/hosts",
                           "requestOverrides"}) {
    SCOPED_TRACE(path);
    const YAML::Node node = at(root, path);
    ASSERT_TRUE(node.IsSequence());
    EXPECT_EQ(node.size(), 0u);
  }
  // Counts alone guard the sequences and the mapping whose items are not checked one by one.
  EXPECT_EQ(at(root, "whitelistImportDomains").size(), 5u);
  EXPECT_EQ(at(root, "extensions/models").size(), 6u);
  EXPECT_EQ(at(root, "extensions/models/autoDownload").as<bool>(), true);
  // The bg pair also parses as integers, not just as scalar texts.
  EXPECT_EQ(at(root, "thumbnails/dimensions/bg").as<std::vector<int>>(), (std::vector<int>{160, 90}));
}
