// The npm that install runs start, and the search path they give it.
#include "node/npm_command.h"
#include "node/runtime_paths.h"

#include "support/fake_program.h"
#include "support/temp_dir.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kInstallArgs = {"install",          "--no-save",      "--no-audit", "--no-fund",
                                               "--omit=dev",       "--loglevel=silly", "--registry=R"};

std::vector<std::string> with_front(std::string first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

}  // namespace

TEST(NpmCommand, OwnCopyFirstThenItsNpmThenTheSearchPath) {
  struct Case {
    const char* name;
    bool own_node, own_cli, own_script;
    std::optional<int> system_npm_exit;  // none: no npm on the search path
    enum { node_cli, script, system, none } expect;
  };
  const Case cases[] = {
      {"own node and entry script", true, true, true, 0, Case::node_cli},
      {"own node without entry script, own npm command", true, false, true, 0, Case::script},
      {"entry script without own node", false, true, true, 0, Case::script},
      {"system npm failing on -v is still chosen", false, false, false, 7, Case::system},
      {"nothing", false, false, false, std::nullopt, Case::none},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    ScopedEnv path("PATH", bin.string());
    if (c.own_node) write_script(own_node_program(data), "exit 0\n");
    if (c.own_cli) write_file(own_npm_cli(data), "");
    if (c.own_script) write_script(own_npm_script(data), "exit 0\n");
    if (c.system_npm_exit) fake_tool(bin / "npm", dir / "ran", "", *c.system_npm_exit);

    const auto got = build_npm_install_command(data, "R");
    switch (c.expect) {
      case Case::node_cli:
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->program, own_node_program(data).string()) << c.name;
        EXPECT_EQ(got->args, with_front(own_npm_cli(data).string(), kInstallArgs)) << c.name;
        break;
      case Case::script:
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->program, own_npm_script(data).string()) << c.name;
        EXPECT_EQ(got->args, kInstallArgs) << c.name;
        break;
      case Case::system:
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->program, "npm") << c.name;
        EXPECT_EQ(got->args, kInstallArgs) << c.name;
        EXPECT_EQ(recorded(dir / "ran"), "npm -v\n") << c.name;
        break;
      case Case::none:
        EXPECT_FALSE(got) << c.name;
        break;
    }
  }
}

TEST(NpmCommand, RegistryIsPassedUnchanged) {
  TempDir dir;
  write_script(own_node_program(dir / "data"), "exit 0\n");
  write_file(own_npm_cli(dir / "data"), "");
  for (const std::string registry : {"", "https://r.example/npm/", "not a url; rm -rf /"}) {
    const auto got = build_npm_install_command(dir / "data", registry);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->args.back(), "--registry=" + registry);
  }
}

TEST(NpmCommand, SearchPathPutsTheOwnCopiesFirst) {
  struct Case {
    const char* name;
    bool node, git;
    std::string path;
    std::string expect;  // "{git}" and "{node}" stand for the own folders
  };
  const Case cases[] = {
      {"both copies", true, true, "/a:/b", "{git}:{node}:/a:/b"},
      {"node only", true, false, "/a", "{node}:/a"},
      {"git only", false, true, "/a", "{git}:/a"},
      {"neither", false, false, "/a:/b", "/a:/b"},
      {"empty own path", true, false, "", "{node}"},
      {"empty entries kept", false, true, "/a::/b", "{git}:/a::/b"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path data = dir / "data";
    if (c.node) fs::create_directories(own_node_dir(data));
    if (c.git) fs::create_directories(own_git_cmd_dir(data));
    std::string expect = c.expect;
    for (auto [mark, value] : {std::pair<std::string, std::string>{"{git}", own_git_cmd_dir(data).string()},
                               {"{node}", own_node_bin_dir(data).string()}})
      if (auto at = expect.find(mark); at != std::string::npos) expect.replace(at, mark.size(), value);
    EXPECT_EQ(npm_search_path(data, c.path), expect) << c.name;
  }
}

TEST(NpmCommand, AnOwnFolderThatCannotStandInAPathLeavesThePathAlone) {
  TempDir dir;
  const fs::path data = dir / "da:ta";
  fs::create_directories(own_node_dir(data));
  EXPECT_EQ(npm_search_path(data, "/a:/b"), "/a:/b");
}

TEST(NpmCommand, ArgumentListForTheLog) {
  EXPECT_EQ(quoted_list({"install", "--registry=R", "a\"b", "c\\d"}),
            R"(["install", "--registry=R", "a\"b", "c\\d"])");
  EXPECT_EQ(quoted_list({}), "[]");
}
