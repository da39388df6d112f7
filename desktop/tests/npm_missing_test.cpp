// The missing-package installer with fake npm programs, and the package
// names it lets through to npm.
#include "node/npm_missing.h"
#include "node/npm_package_name.h"

#include "support/fake_program.h"
#include "support/fake_tools_test.h"
#include "support/log_capture.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

class MissingPackages : public FakeToolsTest {
 protected:
  fs::path folder = launcher.scratch("install");

  void SetUp() override {
    FakeToolsTest::SetUp();
    fs::create_directories(folder);
    change_settings(app, [](AppConfig& config) {
      config.lang = "en";
      config.npm_registry = "R";
    });
  }
  void fake_npm(const std::string& body) {
    write_script(bin / "npm", "[ \"$1\" = -v ] && exit 0\necho \"$*\" >> '" + record.string() + "'\n" + body);
  }
  std::expected<void, std::string> install(std::vector<std::string> packages) {
    return run_task(app.runtime(), install_missing_packages(app, folder, std::move(packages)));
  }
  std::vector<std::string> process_log() const {
    std::vector<std::string> out;
    for (const auto& e : app.events_named("process-log")) out.push_back(e.payload);
    return out;
  }
};

}  // namespace

TEST_F(MissingPackages, InstallsExactlyTheListAfterTheOptions) {
  fake_npm("pwd >> '" + record.string() + "'\n");
  LogCapture log;
  EXPECT_EQ(install({"express", "socket.io"}), (std::expected<void, std::string>{}));
  EXPECT_EQ(recorded(record), "install --no-save --no-audit --no-fund --omit=dev --loglevel=silly --registry=R -- "
                              "express socket.io\n" +
                                  fs::canonical(folder).string() + "\n");
  const auto text = log.text();
  EXPECT_NE(text.find("修复缺失包: npm [\"install\""), std::string::npos);
  EXPECT_NE(text.find("缺失包修复完成: [\"express\", \"socket.io\"]"), std::string::npos);
  EXPECT_TRUE(app.events_named("install-progress").empty());
}

TEST_F(MissingPackages, ForwardsBothStreamsToTheProcessLog) {
  fake_npm("echo 'added 1 package'\necho '   '\necho '  indented'\necho 'npm error 404' >&2\n");
  EXPECT_EQ(install({"express"}), (std::expected<void, std::string>{}));
  auto lines = process_log();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"INFO: [npm]   indented", "INFO: [npm] added 1 package",
                                              "INFO: [npm] npm error 404"}));
}

TEST_F(MissingPackages, FailuresAnswerTheirTexts) {
  struct Case {
    const char* name;
    const char* lang;
    bool npm;
    std::vector<std::string> packages;
    std::string answer;
  };
  const Case cases[] = {
      {"exit code 1", "en", true, {"express", "socket.io"},
       "Failed to install missing packages [express, socket.io], exit code: Some(1)"},
      {"exit code 1, Chinese", "zh-CN", true, {"express"}, "安装缺失包 [express] 失败，退出码: Some(1)"},
      {"no npm", "en", false, {"express"}, "npm not found, cannot repair missing dependencies"},
      {"no npm, Chinese", "zh-CN", false, {"express"}, "未找到 npm，无法修复缺失依赖"},
  };
  for (const auto& c : cases) {
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    fs::remove(bin / "npm");
    if (c.npm) fake_npm("/bin/mkdir -p node_modules/partial\nexit 1\n");
    LogCapture log;
    EXPECT_EQ(install(c.packages), std::unexpected(c.answer)) << c.name;
    // Only the line announcing the run, when there was one.
    const auto text = log.text();
    EXPECT_EQ(text.find("修复缺失包: ") != std::string::npos, c.npm) << c.name;
    for (const char* absent : {"缺失包修复完成", " WARN ", " ERROR "})
      EXPECT_EQ(text.find(absent), std::string::npos) << c.name << ": " << absent;
    // What npm made stays.
    EXPECT_EQ(fs::exists(folder / "node_modules/partial"), c.npm) << c.name;
    fs::remove_all(folder / "node_modules");
  }
}

TEST_F(MissingPackages, NothingStartsForAnEmptyListOrARefusedName) {
  fake_npm("");
  EXPECT_EQ(install({}), (std::expected<void, std::string>{}));
  for (const std::string bad : {"--registry=http://evil/", "../outside", "file:../x", "git+ssh://host/repo.git",
                                "https://host/pkg.tgz", "user/repo", "a b"}) {
    EXPECT_EQ(install({"express", bad}), std::unexpected("Invalid npm package name: " + bad)) << bad;
  }
  change_settings(app, [](AppConfig& config) { config.lang = "zh-CN"; });
  EXPECT_EQ(install({"-g"}), std::unexpected(std::string("无效的 npm 包名: -g")));
  EXPECT_EQ(recorded(record), "");
  EXPECT_TRUE(app.events().empty());
}

TEST(NpmPackageName, RegistryPackagesOnly) {
  struct Case {
    std::string request;
    bool valid;
  };
  const Case cases[] = {
      {"express", true},
      {"socket.io", true},
      {"@types/node", true},
      {"@scope/pkg@^1.2.3", true},
      {"lodash@4.17.21", true},
      {"react@>=16 <19 || 19.x", true},
      {"pkg@latest", true},
      {"JSONStream", true},  // an old name with capitals is still a registry package
      {"a-b_c.d~e", true},
      {std::string(214, 'a'), true},
      {std::string(215, 'a'), false},
      {"", false},
      {"@", false},
      {"@scope", false},
      {"@scope/", false},
      {"@/name", false},
      {".hidden", false},
      {"_private", false},
      {"node_modules", false},
      {"-g", false},
      {"--save", false},
      {"pkg@", false},
      {"pkg@ 1", false},
      {"pkg@file:../x", false},
      {"pkg@http://host/x.tgz", false},
      {"pkg@github:user/repo", false},
      {"user/repo", false},
      {"../x", false},
      {"C:\\x", false},
      {"name with space", false},
      {"caf\xC3\xA9", false},
      {"a;b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_npm_package_spec(c.request), c.valid) << c.request;
}
