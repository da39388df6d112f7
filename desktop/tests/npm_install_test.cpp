// npm install runs with fake npm programs: output lines, progress, errors, clean-up.
#include "node/npm_install.h"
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

class NpmRun : public FakeToolsTest {
 protected:
  fs::path folder = launcher.scratch("install");

  void SetUp() override {
    FakeToolsTest::SetUp();
    write_file(folder / "package.json", "{}");
    change_settings(app, [](AppConfig& config) {
      config.lang = "en";
      config.npm_registry = "R";
    });
  }
  // An npm on the search path with this script body.
  void fake_npm(const std::string& body) { write_script(bin / "npm", body); }
  std::expected<void, std::string> run() { return run_task(app.runtime(), run_npm_install(app, folder)); }
  std::vector<std::string> progress_logs() const {
    std::vector<std::string> out;
    for (const auto& e : app.events_named("install-progress")) {
      EXPECT_EQ(e.payload["status"], "installing");
      out.push_back(e.payload["log"]);
    }
    return out;
  }
};

const std::string kFirstEvent = "正在安装依赖，请稍候...";

}  // namespace

TEST_F(NpmRun, NothingStartsWithoutPackageJsonOrNpm) {
  struct Case {
    const char* name;
    const char* lang;
    bool package_json, npm;
    std::string answer;
    const char* log_line;
  };
  const Case cases[] = {
      {"no package.json, English", "en", false, true, "package.json 文件不存在", "package.json does not exist: "},
      {"no package.json, Chinese", "zh-CN", false, true, "package.json 文件不存在", "package.json 不存在: "},
      {"no npm, English", "en", true, false,
       "npm not found. Please ensure Node.js is installed or environment is correctly configured in settings.",
       "npm not found, skipping dependency installation"},
      {"no npm, Chinese", "zh-CN", true, false, "未找到 npm，跳过依赖安装。请确保已安装 Node.js 或在设置中配置了正确的环境。",
       "未找到 npm，跳过依赖安装"},
  };
  for (const auto& c : cases) {
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    fs::remove(folder / "package.json");
    fs::remove(bin / "npm");
    if (c.package_json) write_file(folder / "package.json", "{}");
    if (c.npm) fake_tool(bin / "npm", record, "");
    LogCapture log;
    EXPECT_EQ(run(), std::unexpected(c.answer)) << c.name;
    EXPECT_NE(log.text().find(c.log_line), std::string::npos) << c.name;
    // The probe "npm -v" is the only run there may have been.
    EXPECT_EQ(recorded(record).find("install"), std::string::npos) << c.name;
    EXPECT_TRUE(app.events().empty()) << c.name;
  }
}

TEST_F(NpmRun, StartsNpmWithTheSettingsInTheFolder) {
  fs::create_directories(own_node_dir(launcher.data()));
  fs::create_directories(own_git_cmd_dir(launcher.data()));
  fake_npm("[ \"$1\" = -v ] && exit 0\n"
           "echo \"$*\" > '" + record.string() + "'\n"
           "echo \"$PATH\" >> '" + record.string() + "'\n"
           "echo \"$NODE_DEBUG\" >> '" + record.string() + "'\n"
           "pwd >> '" + record.string() + "'\n");
  LogCapture log;
  EXPECT_EQ(run(), (std::expected<void, std::string>{}));
  EXPECT_EQ(recorded(record),
            "install --no-save --no-audit --no-fund --omit=dev --loglevel=silly --registry=R --verbose\n" +
                own_git_cmd_dir(launcher.data()).string() + ":" + own_node_bin_dir(launcher.data()).string() + ":" +
                bin.string() + "\nmake-fetch-happen,request\n" + fs::canonical(folder).string() + "\n");
  EXPECT_EQ(progress_logs(), std::vector<std::string>{kFirstEvent});
  const auto text = log.text();
  EXPECT_NE(text.find("Executing command: npm [\"install\", \"--no-save\""), std::string::npos);
  EXPECT_NE(text.find("npm install succeeded"), std::string::npos);
}

TEST_F(NpmRun, FailureTextFromErrorLinesOrExitCode) {
  struct Case {
    const char* name;
    const char* lang;
    std::string script;
    std::string answer;
  };
  const Case cases[] = {
      {"error lines of standard error only", "en",
       "echo 'error on stdout'\n"
       "echo 'npm error code E404' >&2\necho 'npm WARN deprecated x' >&2\necho 'Error: boom' >&2\n"
       "echo 'npm ERR! network' >&2\necho 'fetch failed' >&2\nexit 1\n",
       "npm install failed: npm error code E404\nnpm ERR! network\nfetch failed"},
      {"no error lines", "en", "echo 'npm WARN x' >&2\nexit 1\n", "npm install failed with exit code: Some(1)"},
      {"no error lines, Chinese", "zh-CN", "exit 2\n", "npm install 失败，退出码: Some(2)"},
      {"error lines, Chinese", "zh-CN", "echo 'npm error a' >&2\nexit 1\n", "npm install 失败: npm error a"},
      {"ended by a signal", "en", "kill -9 $$\n", "npm install failed with exit code: None"},
  };
  for (const auto& c : cases) {
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    fake_npm("[ \"$1\" = -v ] && exit 0\n" + c.script);
    LogCapture log;
    EXPECT_EQ(run(), std::unexpected(c.answer)) << c.name;
    if (std::string_view(c.lang) == "en") {
      EXPECT_NE(log.text().find("npm install failed, exit code: "), std::string::npos) << c.name;
    }
  }
}

TEST_F(NpmRun, OnlyANodeModulesOfThisRunIsRemovedAfterAFailure) {
  struct Case {
    const char* name;
    bool existed_before;
    int exit_code;
    bool remains;
  };
  const Case cases[] = {
      {"made by the failed run", false, 1, false},
      {"there before the failed run", true, 1, true},
      {"made by a run that succeeded", false, 0, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder / "node_modules");
    if (c.existed_before) write_file(folder / "node_modules/kept/index.js", "");
    fake_npm("[ \"$1\" = -v ] && exit 0\n/bin/mkdir -p node_modules/half\nexit " + std::to_string(c.exit_code) +
             "\n");
    LogCapture log;
    EXPECT_EQ(run().has_value(), c.exit_code == 0) << c.name;
    EXPECT_EQ(fs::exists(folder / "node_modules"), c.remains) << c.name;
    EXPECT_EQ(log.text().find("Cleaning failed node_modules") != std::string::npos, !c.remains) << c.name;
    if (c.existed_before) {
      EXPECT_TRUE(fs::exists(folder / "node_modules/kept/index.js")) << c.name;
    }
  }
}

TEST_F(NpmRun, OnlyLinesAfterAQuietSpellBecomeProgress) {
  fake_npm("[ \"$1\" = -v ] && exit 0\n"
           "echo early-a\necho early-b >&2\n/bin/sleep 0.4\n"
           "echo '   '\necho '  late-c'\necho late-d\n");
  EXPECT_EQ(run(), (std::expected<void, std::string>{}));
  const auto logs = progress_logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.front(), kFirstEvent);
  // The blank line is no line; leading blanks stay; the line right after
  // an event waits for the next quiet spell, which never comes.
  EXPECT_NE(std::find(logs.begin(), logs.end(), "  late-c"), logs.end());
  for (const char* absent : {"early-b", "late-d", "   ", ""})
    EXPECT_EQ(std::find(logs.begin(), logs.end(), absent), logs.end()) << absent;
  for (const auto& e : app.events_named("install-progress"))
    EXPECT_EQ(e.payload["progress"], e.payload["log"] == kFirstEvent ? 0.1 : 0.5);
}

TEST_F(NpmRun, InvalidUtf8AndFloodsAreReadToTheEnd) {
  // An invalid line does not end the reading: the error line after it and
  // the whole flood still arrive, and npm never blocks on a full pipe.
  fake_npm("[ \"$1\" = -v ] && exit 0\n"
           "printf 'npm error bad \\377 byte\\n' >&2\n"
           "i=0; while [ $i -lt 20000 ]; do echo \"npm http fetch GET 200 line $i\"; i=$((i+1)); done\n"
           "echo 'npm error last' >&2\nexit 1\n");
  EXPECT_EQ(run(), std::unexpected(std::string("npm install failed: npm error bad \xEF\xBF\xBD byte\nnpm error last")));
}

TEST_F(NpmRun, CredentialsOfTheRegistryNeverReachTheLog) {
  change_settings(app, [](AppConfig& config) { config.npm_registry = "http://alice:s3cret@127.0.0.1:9/"; });
  fake_npm("[ \"$1\" = -v ] && exit 0\necho \"$*\"\necho \"npm error $*\" >&2\nexit 1\n");
  LogCapture log;
  const auto answer = run();
  const auto text = log.text();
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_NE(text.find("registry: http://***@127.0.0.1:9/"), std::string::npos) << text;
  EXPECT_NE(text.find("NPM_STDOUT: "), std::string::npos);
  EXPECT_FALSE(answer);
}

TEST(NpmErrorLine, CaseSensitiveMarks) {
  struct Case {
    const char* line;
    bool error;
  };
  const Case cases[] = {{"npm error code E404", true},  {"npm ERR! code 1", true},    {"fetch failed", true},
                        {"npm WARN deprecated x", false}, {"Error: boom", false},     {"npm err! x", false},
                        {"FAILED", false}};
  for (const auto& c : cases) EXPECT_EQ(is_npm_error_line(c.line), c.error) << c.line;
}
