/*
 * Checks the start-up context built from the built-in texts: product identity, package
 * description, main window, updater endpoints and public key, and the per-window permission sets.
 * A small UTF-8 decoder lets the description be checked by code point. The Endpoints fixture
 * points an environment variable at a file in a temporary folder and reloads; its TearDown removes
 * the variable and reloads again, so later tests see the shipped values.
 */
#include "lib/app_context.h"
#include "lib/permissions.h"
#include "updater/signature.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"
#include "utils/endpoints.h"

using namespace mbl;

namespace {

// Throws the build's error text, so a failed build fails the calling test with its reason.
AppContext context() {
  auto c = build_app_context();
  if (!c) throw std::runtime_error(c.error());
  return std::move(*c);
}

// Code points of a UTF-8 text, or nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; anything else, such as a lone follow byte, gives 0. For example 0xE4 >> 4 is 14, so
    // three bytes.
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence running past the end of the text is refused.
    if (len == 0 || i + len > s.size()) return std::nullopt;
    // Keeps the lead byte's payload bits: 0x7f >> 2 is 0x1f, five bits for two bytes; >> 3 leaves
    // four bits, >> 4 three.
    char32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      // Each follow byte must be 10xxxxxx; its six low bits are appended to the code point.
      if ((cc >> 6) != 2) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3f);
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

TEST(AppContext, IdentityAndPackage) {
  const auto c = context();
  EXPECT_EQ(c.product_name, "MossBell Launcher GUI");
  EXPECT_EQ(c.main_binary_name, "mossbell-launcher-gui");
  EXPECT_EQ(c.identifier, "com.mossbell-launcher-gui");
  EXPECT_EQ(c.version, "1.0.8");
  EXPECT_EQ(c.package.version, (SemVer{1, 0, 8, {}, {}}));
  EXPECT_EQ(c.package.name, c.product_name);
  EXPECT_EQ(c.package.package_name, "mossbell-launcher-gui");
  EXPECT_FALSE(c.package.authors.empty());
  EXPECT_EQ(c.dev_address.host, "127.0.0.1");
  EXPECT_EQ(c.dev_address.port, 1420);
  EXPECT_EQ(c.dev_address.path, "/");
  EXPECT_EQ(c.frontend_dist, "../dist");
}

TEST(AppContext, DescriptionIsOneChineseSentenceOf268Bytes) {
  const std::string& d = context().package.description;
  // 268 is the length in bytes; the checks below require one sentence ending in its only full
  // stop, with more than 60 characters from the CJK Unified Ideographs block.
  EXPECT_EQ(d.size(), 268u);
  const auto cps = decode_utf8(d);
  ASSERT_TRUE(cps) << "not UTF-8";
  EXPECT_EQ(cps->back(), U'。');
  EXPECT_EQ(std::count(cps->begin(), cps->end(), U'。'), 1);
  const auto han = std::count_if(cps->begin(), cps->end(), [](char32_t c) { return c >= 0x4e00 && c <= 0x9fff; });
  EXPECT_GT(han, 60);
}

TEST(AppContext, BuiltInTextsThatDoNotConvertStopStartUp) {
  const BuiltInTexts good = built_in_texts();
  struct Case {
    BuiltInTexts texts;
    std::string_view names;
  };
  // Each case breaks one of the three texts; names is what the error must quote, such as 70000 for
  // a port out of range or page for an empty main page.
  const Case cases[] = {
      {{"1.0", good.dev_address, good.main_page}, "1.0"},
      {{"1.0.8 ", good.dev_address, good.main_page}, "1.0.8 "},
      {{"01.0.8", good.dev_address, good.main_page}, "01.0.8"},
      {{"", good.dev_address, good.main_page}, "\"\""},
      {{good.version, "127.0.0.1:1420/", good.main_page}, "127.0.0.1:1420/"},
      {{good.version, "http://127.0.0.1:0/", good.main_page}, "http://127.0.0.1:0/"},
      {{good.version, "http://127.0.0.1:70000/", good.main_page}, "70000"},
      {{good.version, "http://127.0.0.1:1420", good.main_page}, "http://127.0.0.1:1420"},
      {{good.version, good.dev_address, "../index.html"}, "../index.html"},
      {{good.version, good.dev_address, "/index.html"}, "/index.html"},
      {{good.version, good.dev_address, ""}, "page"},
  };
  for (const auto& c : cases) {
    auto built = build_app_context(c.texts);
    ASSERT_FALSE(built) << c.names;
    EXPECT_NE(built.error().find(c.names), std::string::npos) << built.error();
  }
  // The unchanged texts still build, so each failure above comes from its one changed field.
  EXPECT_TRUE(build_app_context(good));
}

TEST(AppContext, MainWindowIsFramelessCentredAndBounded) {
  const auto c = context();
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "铃苑启动器");
  EXPECT_EQ(std::tie(w.width, w.height), std::make_tuple(1200, 800));
  EXPECT_EQ(std::tie(w.min_width, w.min_height), std::make_tuple(960, 640));
  EXPECT_EQ(std::tie(w.max_width, w.max_height), std::make_tuple(1600, 1000));
  // Neither position is set, so the centre setting places the window.
  EXPECT_FALSE(w.x || w.y);
  EXPECT_TRUE(w.center && w.create_at_start && w.resizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.maximizable || w.decorations || w.fullscreen || w.maximized || w.transparent);
  EXPECT_TRUE(w.shadow && w.visible && w.focus && w.focusable && w.link_previews);
  EXPECT_FALSE(w.shell_handles_file_drop) << "dropped files must reach the page";
  EXPECT_FALSE(w.devtools.has_value());
}

// Each test may point the endpoints environment variable at a file in dir; TearDown removes it and
// reloads, so the shipped endpoints return for later tests.
class Endpoints : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("MOSSBELL_ENDPOINTS");
    reload_endpoints_for_testing();
  }
  mbl::testing::TempDir dir;
};

TEST_F(Endpoints, UpdateManifestIsAskedFromThreeAddressesInOrder) {
  // Reloads first so that these checks read the shipped endpoints.
  reload_endpoints_for_testing();
  const auto shipped = context().updater.endpoints;
  ASSERT_EQ(shipped.size(), 3u);
  const std::string path = "https://github.com/qx27hq/mossbell-launcher/releases/latest/download/latest.json";
  EXPECT_EQ(shipped[2], path);
  // The first two wrap the direct release address behind two different https accelerator prefixes;
  // the third is the direct address itself.
  EXPECT_TRUE(shipped[0].starts_with("https://") && shipped[0].ends_with("/" + path)) << shipped[0];
  EXPECT_TRUE(shipped[1].starts_with("https://") && shipped[1].ends_with("/" + path)) << shipped[1];
  EXPECT_NE(shipped[0], shipped[1]);
  EXPECT_TRUE(shipped[0].starts_with(endpoint(endpoints::kAcceleratorDefault))) << "the settings' default accelerator first";

  // The file replaces endpoints 1 and 3 only, and 2 keeps its shipped value: overrides apply key
  // by key.
  mbl::testing::write_file(dir / "endpoints.json",
                           R"({"updater_endpoint_1": "http://127.0.0.1:1/a", "updater_endpoint_3": "http://127.0.0.1:3/c"})");
  setenv("MOSSBELL_ENDPOINTS", (dir / "endpoints.json").c_str(), 1);
  reload_endpoints_for_testing();
  const auto replaced = context().updater.endpoints;
  EXPECT_EQ(replaced, (std::vector<std::string>{"http://127.0.0.1:1/a", shipped[1], "http://127.0.0.1:3/c"}));
}

TEST(AppContext, BuiltInPublicKeyIsATwoLineKeyFileNamingItsKeyId) {
  // The key is stored as 152 characters of base64; decoding gives the key file text itself.
  const std::string b64 = context().updater.public_key;
  EXPECT_EQ(b64.size(), 152u);
  const auto file = signing::unbase64_text(b64);
  ASSERT_TRUE(file);
  const auto key = signing::read_public_key_file(*file);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(file->substr(0, file->find('\n')),
            "untrusted comment: minisign public key " + signing::key_id_text(key->id));
  // Writing the parsed key back must give the same file, so the reader and the writer agree on the
  // format.
  EXPECT_EQ(signing::public_key_file(*key), *file);
}

TEST(Permissions, EachWindowGetsOnlyItsSet) {
  struct Case {
    std::string_view label, operation;
    bool granted;
  };
  // Each row names a window label, an operation and whether that label's set grants it; an empty
  // label, a label differing only in case, an empty operation and a plain command name are all
  // refused here.
  const Case cases[] = {
      {"main", "plugin:window|minimize", true},
      {"main", "plugin:window|start_dragging", true},
      {"main", "plugin:window|close", true},
      {"main", "plugin:window|destroy", true},
      {"main", "plugin:window|is_maximized", true},
      {"main", "plugin:clipboard|write_text", true},
      {"main", "plugin:clipboard|read_text", true},
      {"main", "plugin:dialog|ask", true},
      {"main", "plugin:dialog|open", true},
      {"main", "plugin:http|fetch", true},
      {"main", "plugin:opener|open_url", true},
      {"main", "plugin:opener|reveal_item_in_dir", true},
      {"main", "plugin:process|restart", true},
      {"main", "plugin:process|exit", true},
      {"main", "plugin:updater|check", true},
      {"main", "plugin:updater|download_and_install", true},
      {"main", "plugin:window|set_size", false},
      {"main", "plugin:window|set_position", false},
      {"main", "plugin:window|set_title", false},
      {"main", "plugin:window|maximize", false},
      {"main", "plugin:clipboard|write_image", false},
      {"main", "plugin:log|log", false},
      {"mossbell-desktop", "plugin:clipboard|write_text", true},
      {"mossbell-desktop", "plugin:window|minimize", true},
      {"mossbell-desktop", "plugin:window|start_dragging", true},
      {"mossbell-desktop", "plugin:window|is_maximized", true},
      {"mossbell-desktop", "plugin:clipboard|read_text", false},
      {"mossbell-desktop", "plugin:dialog|message", false},
      {"mossbell-desktop", "plugin:http|fetch", false},
      {"main", "plugin:window|guard_close", true},
      {"mossbell-desktop", "plugin:window|guard_close", false},
      {"itdog-check-v4", "plugin:window|guard_close", false},
      {"mossbell-desktop", "plugin:opener|open_url", false},
      {"mossbell-desktop", "plugin:process|restart", false},
      {"mossbell-desktop", "plugin:updater|check", false},
      {"itdog-check-v4", "plugin:event|listen", true},
      {"itdog-check-v6", "plugin:window|close", true},
      {"itdog-check-v6", "plugin:path|join", true},
      {"itdog-check-v4", "plugin:window|minimize", false},
      {"itdog-check-v6", "plugin:clipboard|write_text", false},
      {"settings", "plugin:event|listen", false},
      {"", "plugin:window|close", false},
      {"Main", "plugin:window|close", false},
      {"main", "", false},
      {"main", "get_app_config", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(permissions::granted(c.label, c.operation), c.granted) << c.label << " " << c.operation;
    // The dispatcher's check: a facility needs its grant, the program's own
    // commands need none.
    const bool own_command = !c.operation.starts_with("plugin:");
    // A plain command such as get_app_config is thus allowed even though granted() refuses it.
    EXPECT_EQ(permissions::command_allowed(c.label, c.operation), c.granted || own_command)
        << c.label << " " << c.operation;
  }
}

TEST(Permissions, SetsApplyToLocalContentOnlyAndBindExactLabels) {
  std::vector<std::string_view> labels;
  // Every set must be limited to local content; the labels gathered in set order must be exactly
  // the four windows, and only main has the bridge.
  for (const auto& set : permissions::permission_sets()) {
    EXPECT_TRUE(set.local_content_only) << set.name;
    labels.insert(labels.end(), set.windows.begin(), set.windows.end());
  }
  EXPECT_EQ(labels, (std::vector<std::string_view>{"main", "mossbell-desktop", "itdog-check-v4", "itdog-check-v6"}));
  EXPECT_TRUE(permissions::has_bridge("main"));
  for (auto label : {"mossbell-desktop", "itdog-check-v4", "itdog-check-v6", "other"})
    EXPECT_FALSE(permissions::has_bridge(label)) << label;
}

TEST(Permissions, OpenerTakesWebMailAndTelephoneAddressesOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://example.org/", true}, {"http://127.0.0.1:8000/", true}, {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:someone@example.org", true}, {"tel:+861234", true},
      {"ftp://example.org/", false}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"httpx://example.org", false}, {"http:/example.org", false}, {"/home/user", false},
      {"", false}, {" https://example.org", false}, {"data:text/html,hi", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(permissions::url_in_open_scope(url), allowed) << url;
}

}  // namespace
