// Which Node.js and npm the launcher reports: the system's, its own copy, or none.
#include "node/node_detect.h"
#include "node/runtime_paths.h"

#include "support/fake_program.h"
#include "support/fake_tools_test.h"
#include "support/log_capture.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

// The fixture uses the app, fake bin folder, run record and launcher from FakeToolsTest. SetUp
// switches the language to English so the log lines below match.
class Detection : public FakeToolsTest {
 protected:
  void SetUp() override {
    FakeToolsTest::SetUp();
    change_settings(app, [](AppConfig& config) { config.lang = "en"; });
  }
  // The path of the launcher's own node program inside its data folder.
  fs::path own_node() const { return own_node_program(launcher.data()); }
};

}  // namespace

TEST_F(Detection, CheckNodejsFollowsUseSystemNode) {
  enum class Expect { system, own, none };
  // Each row holds a name, the setting, the exits of the two fakes, the expected winner and the
  // run record expected.
  struct Case {
    const char* name;
    bool use_system_node;
    std::optional<int> system_exit;  // none: no node on the search path
    std::optional<int> own_exit;     // none: no own copy
    Expect expect;
    const char* ran;
  };
  // Both fakes record the same "node -v" line, so the record counts runs, not which program ran. A
  // failing preferred system node adds a second run for the own copy, and an empty record means
  // nothing could run.
  const Case cases[] = {
      {"system preferred and working, own copy never run", true, 0, 0, Expect::system, "node -v\n"},
      {"system preferred but missing", true, std::nullopt, 0, Expect::own, "node -v\n"},
      {"system preferred but failing", true, 1, 0, Expect::own, "node -v\nnode -v\n"},
      {"own preferred: no system program runs", false, 0, 0, Expect::own, "node -v\n"},
      {"own preferred but missing", false, 0, std::nullopt, Expect::system, "node -v\n"},
      {"own copy failing, no system node", false, std::nullopt, 3, Expect::none, "node -v\n"},
      {"neither", true, std::nullopt, std::nullopt, Expect::none, ""},
  };
  // Each row starts from an empty bin folder, no own copy and no record, so nothing from a
  // previous row is found.
  for (const auto& c : cases) {
    fs::remove_all(bin);
    fs::create_directories(bin);
    fs::remove_all(own_node_dir(launcher.data()));
    fs::remove(record);
    if (c.system_exit) fake_tool(bin / "node", record, "v20.1.0\n", *c.system_exit);
    if (c.own_exit) fake_tool(own_node(), record, "v22.12.0\n", *c.own_exit);
    // check_nodejs reads the use_system_node setting changed here.
    change_settings(app, [&](AppConfig& config) { config.use_system_node = c.use_system_node; });

    LogCapture log;
    // Each expectation names the version, program path and source, with "local" marking the own
    // copy.
    const Json got = answer("check_nodejs");
    switch (c.expect) {
      case Expect::system:
        EXPECT_EQ(got, tool_info("v20.1.0", (bin / "node").string(), "system")) << c.name;
        EXPECT_NE(log.text().find("Found Node.js (system): v20.1.0"), std::string::npos) << c.name;
        break;
      case Expect::own:
        EXPECT_EQ(got, tool_info("v22.12.0", own_node().string(), "local")) << c.name;
        EXPECT_NE(log.text().find("Found Node.js (local): v22.12.0"), std::string::npos) << c.name;
        break;
      case Expect::none:
        EXPECT_EQ(got, tool_info(std::nullopt, std::nullopt, "none")) << c.name;
        EXPECT_NE(log.text().find("Node.js environment not found"), std::string::npos) << c.name;
        break;
    }
    EXPECT_EQ(recorded(record), c.ran) << c.name;
  }
}

TEST_F(Detection, VersionTextOfProgramOutput) {
  struct Case {
    const char* name;
    std::string output;
    std::string version;
  };
  // Trimming covers Unicode white space as well as ASCII, and invalid UTF-8 becomes the
  // replacement character. Empty output still counts as found, with an empty version, and 300000
  // characters come back whole.
  const Case cases[] = {
      {"leading v kept, line break gone", "v22.12.0\n", "v22.12.0"},
      {"white space around, Windows line end", " \t v1.2.3 \r\n\r\n", "v1.2.3"},
      {"Unicode spaces trimmed", "\xE3\x80\x80v1\xC2\xA0", "v1"},
      {"invalid UTF-8 replaced", "v1.\xFF\n", "v1.\xEF\xBF\xBD"},
      {"empty output is an empty version", "", ""},
      {"a flood is read whole", std::string(300000, 'x') + "\n", std::string(300000, 'x')},
  };
  for (const auto& c : cases) {
    fake_tool(own_node(), record, c.output);
    // The own copy is rewritten for each row and detected directly by its path.
    auto got = detect_local_node(own_node());
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->version, c.version) << c.name;
  }
}

// With both programs present, each side is reported with its own path and source.
TEST_F(Detection, BothSidesAndTheOwnCopyOnTheSearchPath) {
  fake_tool(bin / "node", record, "v20.1.0\n");
  fake_tool(own_node(), record, "v22.12.0\n");
  EXPECT_EQ(answer("check_nodejs_both"),
            (Json{{"system", tool_info("v20.1.0", (bin / "node").string(), "system")},
                  {"local", tool_info("v22.12.0", own_node().string(), "local")}}));

  // The own copy found through the search path is not a second Node.js,
  // even through a differently written path to the same file.
  ScopedEnv own_first("PATH", (launcher.data() / "node/bin/../bin").string() + ":" + bin.string());
  EXPECT_EQ(answer("check_nodejs_both"),
            (Json{{"system", nullptr}, {"local", tool_info("v22.12.0", own_node().string(), "local")}}));
  // check_nodejs reports it as the system's all the same.
  EXPECT_EQ(answer("check_nodejs")["source"], "system");

  // The own copy now fails and the system node is gone, so with only the fake bin on PATH neither
  // side is found.
  fake_tool(own_node(), record, "v22.12.0\n", 1);
  fs::remove(bin / "node");
  ScopedEnv only_bin("PATH", bin.string());
  EXPECT_EQ(answer("check_nodejs_both"), (Json{{"system", nullptr}, {"local", nullptr}}));
}

// Each row says whether the own node exists, the exit of its npm command (none: absent), whether
// its entry script exists, and the system npm's exit. It then gives the expected answer and log
// line.
TEST_F(Detection, CheckNpmOwnCopyFirst) {
  struct Case {
    const char* name;
    bool own_node;
    std::optional<int> own_script_exit;  // bin/npm of the own copy
    bool own_cli;
    std::optional<int> system_exit;
    Json expect;
    const char* log_line;
  };
  const fs::path data = launcher.data();
  // Traced: the own npm command wins when it runs. When it fails, the own node runs the entry
  // script and the script's path is reported. Without an own node, the own npm files are ignored
  // and the system npm is used. A failing system npm with nothing else gives none.
  const Case cases[] = {
      {"own npm command", true, 0, true, 0, tool_info("10.9.0", own_npm_script(data).string(), "local"),
       "Found local NPM (cmd/bin): 10.9.0"},
      {"own command failing: entry script run by the own node", true, 1, true, 0,
       tool_info("10.9.0", own_npm_cli(data).string(), "local"), "找到本地 NPM (cli.js): 10.9.0"},
      {"no own node: its npm files are ignored", false, 0, true, 0,
       tool_info("11.0.0", (bin / "npm").string(), "system"), "Found system NPM: 11.0.0"},
      {"own copy without npm", true, std::nullopt, false, 0, tool_info("11.0.0", (bin / "npm").string(), "system"),
       "Found system NPM: 11.0.0"},
      {"nothing", false, std::nullopt, false, std::nullopt, tool_info(std::nullopt, std::nullopt, "none"),
       "NPM environment not found"},
      {"system npm failing", false, std::nullopt, false, 1, tool_info(std::nullopt, std::nullopt, "none"),
       "NPM environment not found"},
  };
  // Each row clears the bin folder and the own copy again, so files of earlier rows don't count.
  for (const auto& c : cases) {
    fs::remove_all(bin);
    fs::create_directories(bin);
    fs::remove_all(own_node_dir(data));
    // The own node answers an entry script's "-v" like npm would.
    if (c.own_node) fake_tool(own_node(), record, "10.9.0\n");
    if (c.own_script_exit) fake_tool(own_npm_script(data), record, "10.9.0\n", *c.own_script_exit);
    if (c.own_cli) write_file(own_npm_cli(data), "// entry script\n");
    if (c.system_exit) fake_tool(bin / "npm", record, "11.0.0\n", *c.system_exit);
    LogCapture log;
    EXPECT_EQ(answer("check_npm"), c.expect) << c.name;
    // The whole log is printed on failure, to show which line came instead.
    EXPECT_NE(log.text().find(c.log_line), std::string::npos) << c.name << "\n" << log.text();
  }
}

TEST_F(Detection, LogLinesFollowTheLanguage) {
  // Both checks are expected to find nothing. They log their checking and not-found lines in the
  // language chosen here.
  change_settings(app, [](AppConfig& config) { config.lang = "zh-CN"; });
  LogCapture log;
  answer("check_nodejs");
  answer("check_npm");
  const auto text = log.text();
  for (const char* line : {"检查 Node.js 环境", "未找到 Node.js 环境", "检查 NPM 环境", "未找到 NPM 环境"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}
