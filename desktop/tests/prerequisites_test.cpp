/*
 * Tests the prerequisite checks against an in-memory registry that records each key it opens, and
 * a scripted message box that replays fixed answers. The probes read WebView2's "pv" value and the
 * VC runtime's "Installed" value. prerequisite_checks_decide first asks about an old system
 * version, then probes the WebView2 places in order, then VC, and turns a box answer into a
 * verdict with an optional download page. prerequisite_checks acts on that decision by opening the
 * page through the desktop handler. The recorded key order pins down both what is probed and when
 * probing stops.
 */
#include "lib/prerequisites.h"

#include <chrono>
#include <deque>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_program.h"
#include "support/memory_registry.h"
#include "support/temp_dir.h"
#include "utils/endpoints.h"

namespace mbl {
namespace {

using platform::MessageBoxButton;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;
using testing::MemoryRegistry;
using ::testing::ElementsAre;

// The WebView2 client key under the 32-bit registry view; kEdge is the same key in the native
// view. The VC keys come in the same pair, and the VC probe appends "\x64" to them itself.
const std::string kEdgeWow =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string kEdge =
    "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string kVc = "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes";
const std::string kVcWow = "SOFTWARE\\WOW6432Node\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes";

// Exact box texts; the tests compare them byte for byte.
const std::string kOldSystemText =
    "您的操作系统版本过低（低于 Windows 10）。\n\n"
    "GTK/WebKitGTK 框架和 WebView2 在旧版 Windows（如 Win7/Win8）上可能无法正常工作，导致界面白屏或程序无法启动。\n\n"
    "是否仍要尝试继续运行？（建议升级系统）";
const std::string kWebView2Text =
    "您的系统缺少必要的组件：Microsoft Edge WebView2 运行时。\n"
    "这会导致软件窗口无法打开。\n"
    "\n"
    "点击【确定】将自动前往微软官网下载安装，安装后请重新启动本软件。";
const std::string kVcText =
    "您的系统缺少必要的组件：Microsoft Visual C++ Redistributable。\n"
    "这可能导致软件及其底层组件无法正常运行。\n"
    "\n"
    "点击【确定】将自动前往微软官网下载安装最新版，安装后请重新启动本软件。";

// One recorded message box. Defaulted equality lets ElementsAre compare whole boxes, and PrintTo
// shows failures with the flags in hex.
struct Shown {
  std::string text;
  std::string title;
  std::uint32_t flags;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << s.title << ", 0x" << std::hex << s.flags << ", " << s.text << "}";
}

// Answers with the scripted buttons in turn and records every box.
class ScriptedBoxes : public platform::MessageBoxes {
 public:
  // Answers are used front to back. A box shown after the script runs out throws, so a test that
  // scripts no answers fails if any box appears.
  explicit ScriptedBoxes(std::deque<MessageBoxButton> answers = {}) : answers_(std::move(answers)) {}
  MessageBoxButton show(std::string_view text, std::string_view title,
                        std::uint32_t flags) override {
    // The box is recorded before the empty-script check, so even an unexpected box ends up in
    // `shown`.
    shown.push_back({std::string(text), std::string(title), flags});
    if (answers_.empty()) throw std::logic_error("unexpected message box");
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::vector<Shown> shown;

 private:
  std::deque<MessageBoxButton> answers_;
};

// Expected boxes: the old-system box uses flags 0x34, and both missing-component boxes use 0x11
// and share one title.
const Shown kOldBox{kOldSystemText, "系统版本过低提示", 0x34};
const Shown kWebView2Box{kWebView2Text, "缺少必要的运行环境", 0x11};
const Shown kVcBox{kVcText, "缺少必要的运行环境", 0x11};

TEST(ProbeWebView2Runtime, ValueRules) {
  struct Case {
    const char* what;
    std::optional<RegValue> pv;  // nullopt: the key exists without the value
    bool present;
  };
  std::vector<std::uint8_t> zeros_then_nuls;
  for (char c : std::string("0.0.0.0\0\0\0", 10)) zeros_then_nuls.insert(zeros_then_nuls.end(), {static_cast<std::uint8_t>(c), 0});
  const std::vector<Case> cases = {
      {"a version", platform::reg_sz("120.0.2210.91"), true},
      {"REG_EXPAND_SZ", platform::reg_sz("1.0", RegType::expand_sz), true},
      {"REG_MULTI_SZ", platform::reg_multi_sz({"1.0"}), true},
      {"empty text", platform::reg_sz(""), false},
      {"removed runtime", platform::reg_sz("0.0.0.0"), false},
      {"removed runtime with trailing NULs", RegValue{RegType::sz, zeros_then_nuls}, false},
      {"only NULs", RegValue{RegType::sz, {0, 0, 0, 0}}, false},
      {"\"0.0.0.0 \" is not the removed marker", platform::reg_sz("0.0.0.0 "), true},
      {"REG_DWORD", platform::reg_dword(1), false},
      {"REG_BINARY holding a version", RegValue{RegType::binary, platform::reg_sz("1.0").data}, false},
      {"value missing", std::nullopt, false},
  };
  for (const auto& c : cases) {
    MemoryRegistry registry;
    registry.add_key(RegRoot::local_machine, kEdge);
    if (c.pv) registry.set(RegRoot::local_machine, kEdge, "pv", *c.pv);
    // The other root and the other view hold nothing, so the probe must read only the place it is
    // given.
    EXPECT_EQ(probe_webview2_runtime(registry, RegRoot::local_machine, kEdge), c.present) << c.what;
    EXPECT_FALSE(probe_webview2_runtime(registry, RegRoot::current_user, kEdge)) << c.what;
    EXPECT_FALSE(probe_webview2_runtime(registry, RegRoot::local_machine, kEdgeWow)) << c.what;
  }
}

TEST(ProbeVcRuntime, ValueRules) {
  struct Case {
    const char* what;
    RegValue installed;
    bool present;
  };
  // Only a four-byte DWORD equal to 1, stored little-endian, or the big-endian DWORD type holding
  // 1, counts. Other values, reversed bytes, a wrong length, QWORD and text all fail.
  const std::vector<Case> cases = {
      {"REG_DWORD 1", platform::reg_dword(1), true},
      {"REG_DWORD_BIG_ENDIAN 1", platform::reg_dword_big_endian(1), true},
      {"REG_DWORD 0", platform::reg_dword(0), false},
      {"REG_DWORD 2", platform::reg_dword(2), false},
      {"bytes of 1 in the other order", RegValue{RegType::dword, {0, 0, 0, 1}}, false},
      {"REG_DWORD of three bytes", RegValue{RegType::dword, {1, 0, 0}}, false},
      {"REG_QWORD 1", platform::reg_qword(1), false},
      {"text \"1\"", platform::reg_sz("1"), false},
  };
  for (const auto& c : cases) {
    MemoryRegistry registry;
    registry.set(RegRoot::local_machine, kVc + "\\x64", "Installed", c.installed);
    EXPECT_EQ(probe_vc_runtime(registry, RegRoot::local_machine, kVc), c.present) << c.what;
  }
  // The probe adds "\x64" to the base key itself.
  MemoryRegistry base_only;
  base_only.set(RegRoot::local_machine, kVc, "Installed", platform::reg_dword(1));
  EXPECT_FALSE(probe_vc_runtime(base_only, RegRoot::local_machine, kVc));
  // opened() records hive-prefixed paths: only the "\x64" subkey was opened, never the base key
  // that held the value.
  EXPECT_THAT(base_only.opened(), ElementsAre("HKLM\\" + kVc + "\\x64"));
}

// A machine with every prerequisite in its usual place.
void make_complete(MemoryRegistry& registry) {
  // WebView2 goes under the 32-bit view and VC under the native view, the first place each probe
  // tries.
  registry.set(RegRoot::local_machine, kEdgeWow, "pv", platform::reg_sz("120.0.1"));
  registry.set(RegRoot::local_machine, kVc + "\\x64", "Installed", platform::reg_dword(1));
}

// Decisions that carry no page to open.
const PrerequisiteDecision kRun{PrerequisiteVerdict::run, std::nullopt};
const PrerequisiteDecision kExit{PrerequisiteVerdict::exit, std::nullopt};

TEST(PrerequisiteChecks, EverythingPresentRunsWithoutAsking) {
  // Both an unknown version (nullopt) and version 10 skip the old-system question.
  for (const auto version : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{10}}) {
    MemoryRegistry registry;
    make_complete(registry);
    ScriptedBoxes boxes;
    const auto decision = prerequisite_checks_decide(registry, boxes, version);
    EXPECT_EQ(decision, kRun);
    // A run verdict maps to exit code 0.
    EXPECT_EQ(decision.exit_code(), 0);
    EXPECT_TRUE(boxes.shown.empty());
    // Probing stops at the first WebView2 place that answers, so exactly two keys are opened.
    EXPECT_THAT(registry.opened(), ElementsAre("HKLM\\" + kEdgeWow, "HKLM\\" + kVc + "\\x64"));
  }
}

TEST(PrerequisiteChecks, OldSystemAsksWhetherToGoOn) {
  struct Case {
    MessageBoxButton answer;
    PrerequisiteDecision decision;
  };
  for (const auto& c : std::vector<Case>{{MessageBoxButton::no, kExit},
                                         {MessageBoxButton::cancel, kExit},
                                         {MessageBoxButton::yes, kRun}}) {
    MemoryRegistry registry;
    make_complete(registry);
    ScriptedBoxes boxes({c.answer});
    // Version 6 is below 10, so the old-system box comes first. Yes goes on to the probes; no and
    // cancel both exit.
    const auto decision = prerequisite_checks_decide(registry, boxes, 6);
    EXPECT_EQ(decision, c.decision) << static_cast<int>(c.answer);
    EXPECT_THAT(boxes.shown, ElementsAre(kOldBox));
    // Refusing stops before any registry probe.
    EXPECT_EQ(registry.opened().empty(), c.decision == kExit);
  }
  // Versions 9 and 0 are also treated as old.
  for (const std::uint32_t version : {9u, 0u}) {
    MemoryRegistry registry;
    make_complete(registry);
    ScriptedBoxes boxes({MessageBoxButton::no});
    EXPECT_EQ(prerequisite_checks_decide(registry, boxes, version), kExit) << version;
  }
}

// The first three places hold the removed marker, a DWORD, or nothing. Only HKCU's native key
// holds a version, so all four WebView2 places are opened: HKLM 32-bit, HKCU 32-bit, HKLM native,
// HKCU native. The VC probe then tries the native view before the 32-bit view.
TEST(PrerequisiteChecks, WebView2PlacesAreAskedInOrderUntilOneAnswers) {
  MemoryRegistry registry;
  // Removed under the 32-bit view, a real version only at the last place.
  registry.set(RegRoot::local_machine, kEdgeWow, "pv", platform::reg_sz("0.0.0.0"));
  registry.set(RegRoot::current_user, kEdgeWow, "pv", platform::reg_dword(1));
  registry.set(RegRoot::current_user, kEdge, "pv", platform::reg_sz("121.0.0.0"));
  registry.set(RegRoot::local_machine, kVcWow + "\\x64", "Installed", platform::reg_dword(1));
  ScriptedBoxes boxes;
  EXPECT_EQ(prerequisite_checks_decide(registry, boxes, std::nullopt), kRun);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_THAT(registry.opened(),
              ElementsAre("HKLM\\" + kEdgeWow, "HKCU\\" + kEdgeWow, "HKLM\\" + kEdge,
                          "HKCU\\" + kEdge, "HKLM\\" + kVc + "\\x64", "HKLM\\" + kVcWow + "\\x64"));
}

TEST(PrerequisiteChecks, MissingComponentOffersItsPage) {
  struct Case {
    const char* what;
    bool webview2;
    bool vc;
    MessageBoxButton answer;
    Shown box;
    PrerequisiteDecision decision;
  };
  // The expected pages come from the endpoints table.
  const auto webview2_page = endpoint(endpoints::kWebview2Download);
  const auto vc_page = endpoint(endpoints::kVcRedistDownload);
  // OK yields exit with that component's page, and Cancel yields exit with no page. When both
  // components are missing, only the WebView2 box is shown.
  const std::vector<Case> cases = {
      {"WebView2 missing, OK", false, true, MessageBoxButton::ok, kWebView2Box,
       {PrerequisiteVerdict::exit, webview2_page}},
      {"WebView2 missing, Cancel", false, true, MessageBoxButton::cancel, kWebView2Box, kExit},
      {"both missing: only the WebView2 box", false, false, MessageBoxButton::ok, kWebView2Box,
       {PrerequisiteVerdict::exit, webview2_page}},
      {"VC runtime missing, OK", true, false, MessageBoxButton::ok, kVcBox,
       {PrerequisiteVerdict::exit, vc_page}},
      {"VC runtime missing, Cancel", true, false, MessageBoxButton::cancel, kVcBox, kExit},
  };
  for (const auto& c : cases) {
    MemoryRegistry registry;
    if (c.webview2) registry.set(RegRoot::current_user, kEdge, "pv", platform::reg_sz("1.0"));
    if (c.vc) registry.set(RegRoot::local_machine, kVc + "\\x64", "Installed", platform::reg_dword(1));
    ScriptedBoxes boxes({c.answer});
    const auto decision = prerequisite_checks_decide(registry, boxes, std::nullopt);
    EXPECT_EQ(decision, c.decision) << c.what;
    // Each missing-component outcome maps to exit code 1, whether or not a page was chosen.
    EXPECT_EQ(decision.exit_code(), 1) << c.what;
    EXPECT_THAT(boxes.shown, ElementsAre(c.box)) << c.what;
    if (!c.webview2) {
      // Four opened keys are exactly the WebView2 places, so the VC probe never ran.
      EXPECT_EQ(registry.opened().size(), 4u) << c.what << ": VC not probed";
    }
  }
}

TEST(PrerequisiteChecks, OpensTheChosenPageWithTheDesktopHandler) {
  using testing::ScopedEnv;
  testing::TempDir dir;
  const auto record = dir / "opened";
  // A fake xdg-open records its argument count and arguments, renamed into place when complete;
  // PATH puts it first.
  testing::write_script(dir / "bin" / "xdg-open",
                        "printf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".tmp'; mv '" +
                            record.string() + ".tmp' '" + record.string() + "'\n");
  ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");

  MemoryRegistry registry;
  ScriptedBoxes boxes({MessageBoxButton::ok});
  // The empty registry lacks WebView2, so OK on its box makes prerequisite_checks return false and
  // open the WebView2 page as the handler's single argument.
  EXPECT_FALSE(prerequisite_checks(registry, boxes));
  // The handler may run after the call returns, so the record is polled for up to 20 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testing::read_file(record), "1\n" + endpoint(endpoints::kWebview2Download) + "\n");

  MemoryRegistry complete;
  make_complete(complete);
  ScriptedBoxes none;
  // A complete machine returns true without any box; `none` holds no answers, so any box would
  // throw.
  EXPECT_TRUE(prerequisite_checks(complete, none));
}

// PATH holds only an empty folder, so the opener cannot start. WebView2 is present in HKLM's
// native key, so only the VC box appears, and the result is still false.
TEST(PrerequisiteChecks, OpenerThatCannotStartStillEndsWithExitOne) {
  testing::TempDir dir;
  testing::ScopedEnv path("PATH", dir.path().string());
  MemoryRegistry registry;
  registry.set(RegRoot::local_machine, kEdge, "pv", platform::reg_sz("1.0"));
  ScriptedBoxes boxes({MessageBoxButton::ok});
  EXPECT_FALSE(prerequisite_checks(registry, boxes));
  EXPECT_THAT(boxes.shown, ElementsAre(kVcBox));
}

// Writes the title, then the text, then a newline. It answers by flags as a closed box would: 0x34
// gives no, 0x11 gives cancel, 0x10 gives ok.
TEST(StreamMessageBoxes, WritesTheBoxAndAnswersAsIfClosed) {
  struct Case {
    std::uint32_t flags;
    MessageBoxButton answer;
  };
  for (const auto& c : std::vector<Case>{{0x34, MessageBoxButton::no},
                                         {0x11, MessageBoxButton::cancel},
                                         {0x10, MessageBoxButton::ok}}) {
    std::ostringstream out;
    platform::StreamMessageBoxes boxes(out);
    EXPECT_EQ(boxes.show("line 1\nline 2", "标题", c.flags), c.answer) << c.flags;
    EXPECT_EQ(out.str(), "标题\nline 1\nline 2\n");
  }
}

}  // namespace
}  // namespace mbl
