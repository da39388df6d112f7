// The config.yaml tree: what it reads, and that what it writes reads back
// to the same values with the served application's own reader (node and
// the npm `yaml` package of tests/yaml_reader, installed by ./dev).
#include "mossbell/bellconfig/yaml_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/parsed_json.h"
#include "support/temp_dir.h"
#include "types/json.h"

namespace mbl {
namespace {
using testing::TempDir;
using testing::write_file;

const std::string kReaderScript = std::string(MOSSBELL_FIXTURES_DIR) + "/../yaml_reader/read_yaml.js";

// The served application's reading of a YAML text, as JSON.
Json node_reads(const std::string& yaml) {
  TempDir dir;
  write_file(dir / "in.yaml", yaml);
  platform::Command command;
  command.program = "node";
  command.args = {kReaderScript, (dir / "in.yaml").string()};
  auto out = platform::run_and_capture(command);
  EXPECT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error()) << "\n" << yaml;
  if (!out || !out->success()) return Json("<unreadable>");
  return testing::parsed(out->stdout_text);
}

// JavaScript objects put integer-like keys first; the values are what
// must agree, so mappings are compared without their order.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

// Our tree as the same JSON (floats by value).
Json as_json(const YamlNode& node) {
  using K = YamlNode::Kind;
  switch (node.kind) {
    case K::null:
      return nullptr;
    case K::boolean:
      return *node.as_bool();
    case K::integer:
      return *node.as_int64();
    case K::floating:
      return std::stod(node.text);
    case K::string:
      return node.text;
    case K::sequence: {
      Json out = Json::array();
      for (const auto& item : node.items) out.push_back(as_json(item));
      return out;
    }
    case K::mapping: {
      Json out = Json::object();
      for (const auto& e : node.entries) out[e.key.text] = as_json(e.value);
      return out;
    }
  }
  return nullptr;
}

YamlNode parse_ok(const std::string& text) {
  auto doc = parse_yaml_document(text);
  EXPECT_TRUE(doc) << doc.error() << "\n" << text;
  return doc ? *doc : YamlNode::null();
}

std::string emit_ok(const YamlNode& node) {
  auto text = emit_yaml(node);
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

const std::vector<std::string> kTrickyStrings = {
    "true", "false", "True", "8000", "-1", "0x1F", "0o17", "1e3", ".5", ".inf", ".nan", "null",
    "~", "", "yes", "No", "on", "off", "y", " a", "a ", "#x", "a #b", "a: b", "a:", ":a", "- a",
    "-", "? x", "[a]", "{a}", "a, b", "*ref", "&anchor", "!tag", "|", ">", "'q'", "\"dq\"",
    "%x", "@x", "`x", "line1\nline2", "trailing\n", "tab\there", "中文配置", "引号'里", "=", "<<",
    "1.12.0", "1_000", "12:30", "---", "...", "./certs/cert.pem", "100mb", "[::]",
    "socks5://user:pass@proxy.example:1080", "\xe2\x80\xa8sep", "back\\slash"};

TEST(YamlTree, EveryTrickyStringReadsBackAsTheSameString) {
  YamlNode root = YamlNode::mapping();
  YamlNode list = YamlNode::sequence();
  for (std::size_t i = 0; i < kTrickyStrings.size(); ++i) {
    root.entries.push_back({YamlNode::string("k" + std::to_string(i)),
                            YamlNode::string(kTrickyStrings[i])});
    list.items.push_back(YamlNode::string(kTrickyStrings[i]));
  }
  root.entries.push_back({YamlNode::string("list"), list});
  // Tricky strings as keys too.
  YamlNode keyed = YamlNode::mapping();
  for (const auto& s : kTrickyStrings)
    if (!s.empty()) keyed.entries.push_back({YamlNode::string(s), YamlNode::integer(1)});
  root.entries.push_back({YamlNode::string("keys"), keyed});

  const std::string text = emit_ok(root);
  const Json ours = as_json(parse_ok(text));
  const Json theirs = node_reads(text);
  for (std::size_t i = 0; i < kTrickyStrings.size(); ++i) {
    const std::string key = "k" + std::to_string(i);
    EXPECT_EQ(ours[key], kTrickyStrings[i]) << "our reader, " << text;
    EXPECT_EQ(theirs[key], kTrickyStrings[i]) << "served reader, " << text;
  }
  EXPECT_EQ(theirs["list"], as_json(list));
  EXPECT_EQ(unordered(theirs["keys"]), unordered(as_json(keyed)));
  EXPECT_EQ(unordered(ours), unordered(theirs));
}

TEST(YamlTree, ValuesOfEveryTypeReadBackTheSame) {
  YamlNode root = YamlNode::mapping();
  const auto add = [&](const std::string& key, YamlNode value) {
    root.entries.push_back({YamlNode::string(key), std::move(value)});
  };
  add("bool", YamlNode::boolean(true));
  add("false", YamlNode::boolean(false));
  add("int", YamlNode::integer(-9007199254740991));
  add("zero", YamlNode::integer(0));
  add("null", YamlNode::null());
  add("empty_list", YamlNode::sequence());
  add("empty_map", YamlNode::mapping());
  add("ints", YamlNode::sequence({YamlNode::integer(160), YamlNode::integer(-90)}));
  YamlNode nested = YamlNode::mapping();
  nested.entries.push_back({YamlNode::string("inner"), YamlNode::sequence({YamlNode::mapping()})});
  YamlNode item = YamlNode::mapping();
  item.entries.push_back({YamlNode::string("a"), YamlNode::string("8000")});
  item.entries.push_back({YamlNode::string("b"), YamlNode::sequence({YamlNode::string("x")})});
  add("nested", nested);
  add("maps_in_list", YamlNode::sequence({item, item}));
  add("lists_in_list", YamlNode::sequence({YamlNode::sequence({YamlNode::integer(1),
                                                                YamlNode::integer(2)}),
                                           YamlNode::sequence()}));
  const std::string text = emit_ok(root);
  EXPECT_NE(text.find("empty_list: []\n"), std::string::npos) << text;
  EXPECT_NE(text.find("empty_map: {}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ints:\n- 160\n- -90\n"), std::string::npos) << text;
  for (auto at = text.find_first_of("[{"); at != std::string::npos;
       at = text.find_first_of("[{", at + 1))
    EXPECT_TRUE(text.substr(at, 2) == "[]" || text.substr(at, 2) == "{}")
        << "no flow style but for empty collections: " << text;
  EXPECT_EQ(node_reads(text), as_json(root));
  EXPECT_EQ(as_json(parse_ok(text)), as_json(root));
}

// Inputs in shapes the writer never produces: what we read must be what
// the served application reads, and so must what we write back.
TEST(YamlTree, ReadsAndRewritesAsTheServedReaderDoes) {
  const std::vector<std::string> inputs = {
      // aliases and anchors, also of whole sections
      "base: &b {port: 8000, host: '::1'}\ncopy: *b\nlist: [&x 1, *x, *x]\n",
      // flow style everywhere
      "cors: {enabled: true, origin: ['null', \"*\"], methods: []}\nm: {}\n",
      // scalars by the core schema: 1.1 booleans stay strings
      "a: yes\nb: No\nc: ~\nd:\ne: 0x1F\nf: 0o17\ng: +12\nh: 1.\ni: -.5\nj: 1e3\nk: 010\n",
      // tagged core values
      "a: !!str 8000\nb: !!int '12'\nc: !!float 3.5\nd: !!bool true\ne: !!null ''\n",
      // block scalars, CJK, comments
      "# comment\nt: |\n  line one\n  line two\nf: >\n  folded\n  text\nz: 中文 # trailing\n",
      // a document marker and a quoted key
      "---\n'quoted key': \"x\\ty\"\n\"8000\": v\n",
  };
  for (const auto& input : inputs) {
    const YamlNode tree = parse_ok(input);
    const Json theirs = node_reads(input);
    EXPECT_EQ(unordered(as_json(tree)), unordered(theirs)) << input;
    EXPECT_EQ(unordered(node_reads(emit_ok(tree))), unordered(theirs)) << input << "\n---\n" << emit_ok(tree);
  }
}

TEST(YamlTree, AliasesAreCopiesOfTheirAnchor) {
  YamlNode tree = parse_ok("a: &s {x: 1}\nb: *s\n");
  tree.find("b")->find("x")->text = "2";
  EXPECT_EQ(tree.find("a")->find("x")->text, "1");
  EXPECT_EQ(emit_ok(tree), "a:\n  x: 1\nb:\n  x: 2\n");
}

TEST(YamlTree, ScalarsResolveByTheCoreSchema) {
  struct Case {
    std::string text;
    YamlNode::Kind kind;
  };
  using K = YamlNode::Kind;
  const std::vector<Case> cases = {
      {"8000", K::integer}, {"'8000'", K::string},  {"true", K::boolean}, {"TRUE", K::boolean},
      {"yes", K::string},   {"~", K::null},         {"''", K::string},    {"1.5", K::floating},
      {".NaN", K::floating}, {"0x1f", K::integer},  {"0b101", K::string}, {"1_000", K::string},
      {"!!str 1", K::string}, {"!!float 1", K::floating}, {"!custom 9000", K::integer},
      {"!custom ~", K::null}};
  for (const auto& c : cases) {
    const YamlNode tree = parse_ok("v: " + c.text + "\n");
    EXPECT_EQ(tree.find("v")->kind, c.kind) << c.text;
  }
  // A custom tag is kept and looked through.
  const YamlNode tagged = parse_ok("v: !custom 9000\n");
  EXPECT_EQ(tagged.find("v")->as_int64(), 9000);
  EXPECT_EQ(emit_ok(tagged), "v: !custom 9000\n");
  EXPECT_EQ(parse_ok("v: 99999999999999999999\n").find("v")->as_int64(), std::nullopt);
  EXPECT_EQ(parse_ok("v: -9223372036854775808\n").find("v")->as_int64(), INT64_MIN);
}

TEST(YamlTree, RefusesWhatIsNotExactlyOneSoundDocument) {
  const std::vector<std::string> refused = {
      "",                                 // no document
      "# only a comment\n",               // no document
      "a: 1\n---\nb: 2\n",                // two documents
      "a: [1, 2\n",                       // syntax
      "a: 1\na: 2\n",                     // a repeated key
      "a: !!int abc\n",                   // a tag that does not fit
      "a: &a [*a]\n",                     // an alias inside its own anchor
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_yaml_document(text)) << text;
  // Nine levels of ten aliases each: a billion nodes from a few lines.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 9; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) bomb += (j ? ", *a" : "*a") + std::to_string(i - 1);
    bomb += "]\n";
  }
  const auto expanded = parse_yaml_document(bomb);
  ASSERT_FALSE(expanded);
  EXPECT_NE(expanded.error().find("1000000"), std::string::npos) << expanded.error();
  // A lone null scalar is one document.
  EXPECT_EQ(parse_ok("~\n").kind, YamlNode::Kind::null);
}

TEST(YamlTree, RefusesToWriteACollectionAsAKey) {
  YamlNode root = YamlNode::mapping();
  root.entries.push_back({YamlNode::sequence({YamlNode::integer(1)}), YamlNode::null()});
  EXPECT_FALSE(emit_yaml(root));
}

}  // namespace
}  // namespace mbl
