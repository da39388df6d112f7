// Records read straight from a text: errors come in text order, each with
// the position where the reader stopped (see types/json_input.h).
#include <gtest/gtest.h>

#include "support/parsed_json.h"
#include "types/manifest.h"
#include "types/release.h"

namespace mbl {
namespace {

using testing::parsed;

// One release with every field the reader requires, in the order the writer emits them. Refusal
// tests splice it after "[" and expect columns that depend on its length, so editing it shifts
// those columns.
const std::string kRelease =
    R"({"tag_name":"v1","name":"One","body":"notes","created_at":"c","published_at":"p",)"
    R"("zipball_url":"z","assets":[{"name":"a.zip","browser_download_url":"u"}]})";

// One input text paired with the exact error, position included, that reading it must give.
struct TextCase {
  std::string text;
  std::string error;
};

// Accepts any reader that takes text and returns an expected with a string error. It is used with
// the release, proxy, manifest and package readers.
template <class Read>
void expect_refusals(Read read, std::initializer_list<TextCase> cases) {
  for (const auto& c : cases) {
    auto result = read(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
}

TEST(ReleaseListReading, AcceptsObjectsAndArraysIgnoringOtherKeys) {
  // Releases may carry unknown keys nested to any depth, including a string holding "]" that
  // skipping must not treat as structure. Keys may come in any order, and an element may be a
  // seven-place array whose assets are pairs.
  const std::string text =
      "[" + kRelease +
      R"(,{"id":9,"author":{"login":"x","deep":[[[[{"a":[null,true,1.5e3,"s\"]"]}]]]]},)"
      R"("tag_name":"v2","assets":[],"name":"Two","body":"","created_at":"","published_at":"",)"
      R"("zipball_url":""},)"
      R"(["v3","Three","b","c","p","z",[["x.zip","ux"]]]])";
  auto list = read_release_list(text);
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], (Release{"v1", "One", "notes", "c", "p", "z", {{"a.zip", "u"}}}));
  EXPECT_EQ((*list)[1], (Release{"v2", "Two", "", "", "", "", {}}));
  EXPECT_EQ((*list)[2], (Release{"v3", "Three", "b", "c", "p", "z", {{"x.zip", "ux"}}}));
  // Writing turns every element into an object with a fixed key order and drops the unknown keys.
  EXPECT_EQ(write_release_list(*list),
            "[" + kRelease +
                R"(,{"tag_name":"v2","name":"Two","body":"","created_at":"","published_at":"",)"
                R"("zipball_url":"","assets":[]},)"
                R"({"tag_name":"v3","name":"Three","body":"b","created_at":"c","published_at":"p",)"
                R"("zipball_url":"z","assets":[{"name":"x.zip","browser_download_url":"ux"}]}])");
}

TEST(ReleaseListReading, SkippedValuesMayNestDeeperThanTheLimit) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // 300 nested arrays under an unknown key must be skipped, not refused. substr(1) drops
  // kRelease's opening brace so its fields join the same object after "extra".
  const std::string text = R"([{"extra":)" + deep + "," + kRelease.substr(1) + "]";
  auto list = read_release_list(text);
  ASSERT_TRUE(list.has_value()) << list.error();
  EXPECT_EQ(list->size(), 1u);
}

TEST(ReleaseListReading, RefusalsCarryThePositionWhereTheReaderStopped) {
  // Columns count from 1 and mark where reading stopped. For a bad value this is just past the
  // value; for a missing field it is the record's closing brace (column 93 in the assets case). A
  // repeated key is refused at the end of its second occurrence, while the generic value used
  // elsewhere keeps the later one. Line numbers advance at each newline.
  expect_refusals(
      read_release_list,
      {
          {R"({"message":"Not Found"})",
           "invalid type: map, expected a sequence at line 1 column 1"},
          {R"([{"tag_name":"v1","name":"n","body":null,"created_at":"c"}])",
           "invalid type: null, expected a string at line 1 column 40"},
          {R"([{"tag_name":12345,"name":)",
           "invalid type: integer `12345`, expected a string at line 1 column 18"},
          {R"([{"tag_name":{"a":1},"name":)",
           "invalid type: map, expected a string at line 1 column 14"},
          {R"([{"tag_name":"a","name":"b","tag_name":"c"}])",
           "duplicate field `tag_name` at line 1 column 38"},
          {R"([{"tag_name":"a","name":"n","body":"b","created_at":"c","published_at":"p","zipball_url":"z"}])",
           "missing field `assets` at line 1 column 93"},
          {R"([{"tag_name":"a","name":"n","body":"b","created_at":"c","published_at":"p","zipball_url":"z",)"
           R"("assets":[{"name":"x"}]}])",
           "missing field `browser_download_url` at line 1 column 115"},
          {R"([["v","n","b","c","p","z"]])",
           "invalid length 6, expected struct Release with 7 elements at line 1 column 26"},
          {R"([["v","n","b","c","p","z",[],"extra"]])", "trailing characters at line 1 column 30"},
          {R"([["v","n","b","c","p","z",[],]])", "trailing comma at line 1 column 30"},
          {"[" + kRelease + "] x", "trailing characters at line 1 column 158"},
          {"[" + kRelease + ",]", "trailing comma at line 1 column 157"},
          {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
          {"[\n  {\n    \"tag_name\": true\n  }\n]",
           "invalid type: boolean `true`, expected a string at line 3 column 20"},
          // A type error is reported before the broken text that follows it.
          {R"([{"name":5,)", "invalid type: integer `5`, expected a string at line 1 column 10"},
          {R"([{"name":"x")", "EOF while parsing an object at line 1 column 12"},
          {R"([{"extra":[1,}])", "expected value at line 1 column 14"},
      });
}

// Fields keep distinct numeric types. code and latency are unsigned 32-bit and speed is a double,
// so an integer speed of 3 is accepted and written back as 3.0.
TEST(ProxyResponseReading, FiguresKeepTheirTypes) {
  auto response = read_proxy_response(
      R"({"code":200,"msg":"ok","total":2,"data":[)"
      R"({"url":"https://a.example/","server":"s","ip":"1.2.3.4","location":"L","latency":120,"speed":3,"tag":"t"},)"
      R"(["https://b.example/","s2","::1","M",0,2.25,""]]})");
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->code, 200u);
  ASSERT_EQ(response->data.size(), 2u);
  EXPECT_EQ(response->data[1], (ProxyItem{"https://b.example/", "s2", "::1", "M", 0, 2.25, ""}));
  EXPECT_EQ(write_proxy_items(response->data),
            R"([{"url":"https://a.example/","server":"s","ip":"1.2.3.4","location":"L",)"
            R"("latency":120,"speed":3.0,"tag":"t"},)"
            R"({"url":"https://b.example/","server":"s2","ip":"::1","location":"M",)"
            R"("latency":0,"speed":2.25,"tag":""}])");

  // Only data is required: a missing total is accepted, and so is code 500.
  auto empty = read_proxy_response(R"({"code":500,"msg":"","data":[]})");
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_TRUE(empty->data.empty());
}

TEST(ProxyResponseReading, OneBadEntryRefusesTheWholeReply) {
  // A single bad item refuses the whole reply. Unsigned 32-bit bounds are enforced (-1 and
  // 4294967296 are refused), a fractional latency is a type error, and text after the closing
  // object is refused.
  const std::string head =
      R"({"code":200,"msg":"ok","data":[{"url":"u","server":"s","ip":"i","location":"l",)";
  expect_refusals(
      read_proxy_response,
      {
          {head + R"("latency":120.5,"speed":1,"tag":"t"}]})",
           "invalid type: floating point `120.5`, expected u32 at line 1 column 94"},
          {head + R"("latency":-1,"speed":1,"tag":"t"}]})",
           "invalid value: integer `-1`, expected u32 at line 1 column 91"},
          {head + R"("latency":4294967296,"speed":1,"tag":"t"}]})",
           "invalid value: integer `4294967296`, expected u32 at line 1 column 99"},
          {head + R"("latency":1,"speed":"fast","tag":"t"}]})",
           "invalid type: string \"fast\", expected f64 at line 1 column 105"},
          {R"({"code":200,"msg":"ok","data":null})",
           "invalid type: null, expected a sequence at line 1 column 34"},
          {R"({"code":200,"msg":"ok"})", "missing field `data` at line 1 column 23"},
          {R"({"code":-200,"msg":"ok","data":[]})",
           "invalid value: integer `-200`, expected u32 at line 1 column 12"},
          {R"({"code":200,"msg":"ok","data":[]}{})", "trailing characters at line 1 column 34"},
      });
}

TEST(ManifestReading, StrictReadingAcceptsEveryFieldMissingOrNull) {
  // In strict reading every manifest field is optional and null counts as absent. Unknown keys
  // such as loading_order and i18n are skipped and not written back. An array fills the six fields
  // by place, and a shorter array leaves the rest unset.
  auto empty = read_extension_manifest("{}");
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(*empty, ExtensionManifest{});
  EXPECT_EQ(write_extension_manifest(*empty),
            R"({"display_name":null,"author":null,"version":null,"homePage":null,)"
            R"("auto_update":null,"minimum_client_version":null})");

  auto full = read_extension_manifest(
      R"({"display_name":"Ext","loading_order":1,"js":"index.js","author":"me","version":"1.0",)"
      R"("homePage":"https://h.example/x","auto_update":true,"minimum_client_version":null,"i18n":{}})");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(
      write_extension_manifest(*full),
      R"({"display_name":"Ext","author":"me","version":"1.0","homePage":"https://h.example/x",)"
      R"("auto_update":true,"minimum_client_version":null})");

  auto array = read_extension_manifest(R"(["n","a","1.0","h",false])");
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(*array, (ExtensionManifest{"n", "a", "1.0", "h", false, std::nullopt}));
  EXPECT_EQ(read_extension_manifest("[]").value(), ExtensionManifest{});
}

TEST(ManifestReading, StrictRefusals) {
  // Here the strict reader refuses what the lenient one tolerates: a mistyped field, a repeated
  // key, a non-object, or a seventh array place, each with a position.
  expect_refusals(
      read_extension_manifest,
      {
          {R"({"auto_update":"true"})",
           "invalid type: string \"true\", expected a boolean at line 1 column 21"},
          {R"({"version":1.2})",
           "invalid type: floating point `1.2`, expected a string at line 1 column 14"},
          {R"({"display_name":"a","display_name":"b"})",
           "duplicate field `display_name` at line 1 column 34"},
          {R"(["n","a","1.0","h",true,"0.1","extra"])", "trailing characters at line 1 column 31"},
          {R"("x")",
           "invalid type: string \"x\", expected struct ExtensionManifest at line 1 column 3"},
          {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
          {"nope", "expected ident at line 1 column 2"},
          {"{\n  \"author\": \"me\",\n  \"version\": [1, 2]\n}",
           "invalid type: sequence, expected a string at line 3 column 14"},
      });
}

TEST(ManifestReading, LenientReadingKeepsWhatHasTheRightKind) {
  // The lenient reader keeps only fields of the right kind and turns mistyped ones into unset
  // values instead of refusing. A top-level scalar gives an empty manifest, but text that is not
  // JSON, or has trailing content, still fails.
  auto wrong_version = read_extension_manifest_lenient(
      R"({"display_name":"Ext","version":1.2,"auto_update":"yes","homePage":"h","author":null})");
  ASSERT_TRUE(wrong_version.has_value());
  EXPECT_EQ(*wrong_version, (ExtensionManifest{"Ext", std::nullopt, std::nullopt, "h", std::nullopt,
                                               std::nullopt}));

  // Repeated keys are no error for the generic value: the later one counts.
  auto repeated = read_extension_manifest_lenient(R"({"display_name":"a","display_name":"b"})");
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->display_name, "b");

  for (const char* not_an_object : {R"("x")", "12", "true", "null"}) {
    auto manifest = read_extension_manifest_lenient(not_an_object);
    ASSERT_TRUE(manifest.has_value()) << not_an_object;
    EXPECT_EQ(*manifest, ExtensionManifest{}) << not_an_object;
  }
  // An array that reads strictly is taken as the strict result, so place 3 fills version.
  auto array = read_extension_manifest_lenient(R"(["n",null,"v"])");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->version, "v") << "a readable array is taken by the strict reading";

  EXPECT_FALSE(read_extension_manifest_lenient("not json"));
  EXPECT_FALSE(read_extension_manifest_lenient("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(read_extension_manifest_lenient(R"({"a":1} trailing)"));
}

TEST(PackageJsonReading, NameIsOptionalButItsArrayPlaceIsNot) {
  // In object form, name is optional and may be null. In array form exactly one place is needed:
  // [] is too short and two places are too many.
  EXPECT_EQ(read_package_json(R"({"version":"1"})").value(), PackageJson{});
  EXPECT_EQ(read_package_json(R"({"name":null})").value(), PackageJson{});
  EXPECT_EQ(read_package_json(R"({"name":"mossbell","dependencies":{"a":"^1"}})").value().name,
            "mossbell");
  EXPECT_EQ(read_package_json(R"([null])").value(), PackageJson{});
  expect_refusals(
      read_package_json,
      {
          {"[]", "invalid length 0, expected struct PackageJson with 1 element at line 1 column 2"},
          {R"(["a","b"])", "trailing characters at line 1 column 6"},
          {R"({"name":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
          {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
      });
}

TEST(ChatDeleteItemsReading, ItemsAreObjectsOrPairsInOrder) {
  // Items come as objects keyed by fileName and charFolder in any order, or as pairs ordered
  // charFolder then fileName, as the Bob pair shows. Both fields are required.
  auto items = read_value<std::vector<ChatDeleteItem>>(
      parsed(R"([{"fileName":"f.jsonl","charFolder":"Alice","x":1},["Bob","g.jsonl"]])"));
  ASSERT_TRUE(items.has_value()) << items.error();
  EXPECT_EQ(*items, (std::vector<ChatDeleteItem>{{"Alice", "f.jsonl"}, {"Bob", "g.jsonl"}}));

  // Read through the parsed value, so these messages carry no position.
  const std::pair<const char*, const char*> refusals[] = {
      {R"({})", "invalid type: map, expected a sequence"},
      {R"([{"charFolder":"c"}])", "missing field `fileName`"},
      {R"([{"fileName":"f"}])", "missing field `charFolder`"},
      {R"([["a","b","c"]])", "invalid length 3, expected fewer elements in array"},
      {R"([["a"]])", "invalid length 1, expected struct ChatDeleteItem with 2 elements"},
      {R"([[1,"a","b"]])", "invalid type: integer `1`, expected a string"},
      {R"(["x"])", "invalid type: string \"x\", expected struct ChatDeleteItem"},
  };
  for (const auto& [text, error] : refusals) {
    auto result = read_value<std::vector<ChatDeleteItem>>(parsed(text));
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error(), error) << text;
  }
}

}  // namespace
}  // namespace mbl
