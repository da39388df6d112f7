// The small commands of the shell, invoked through the program's own table.
#include "lib/bridge.h"
#include "node/install_flags.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <thread>

using namespace mbl;
using mbl::testing::Answer;
using mbl::testing::FakeApp;
using mbl::testing::invoke_command;
using mbl::testing::ScopedEnv;

TEST(ShellCommands, GreetAndVersion) {
  FakeApp app;
  EXPECT_EQ(invoke_command(app, "greet", Json{{"name", "Ann \"A\""}}),
            (Answer{true, R"("Hello, Ann \"A\"! You've been greeted from the backend!")"}));
  EXPECT_EQ(invoke_command(app, "greet", Json::object()),
            (Answer{false, R"("invalid args `name` for command `greet`: command greet missing required key name")"}));
  EXPECT_EQ(invoke_command(app, "get_app_version", Bytes{}), (Answer{true, R"("1.0.8")"}));
  for (const char* name : {"Greet", "greet ", "get_app_version\n"}) {
    EXPECT_EQ(invoke_command(app, name, Json{{"name", "Ann"}}), std::nullopt) << name;
  }
}

TEST(ShellCommands, CancelCommandsRaiseTheirFlags) {
  FakeApp app;
  auto& flag = *app.install_state().cancel_flag;
  ASSERT_FALSE(flag.load());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(invoke_command(app, "cancel_install", Json::object()), (Answer{true, "null"}));
    EXPECT_TRUE(flag.load());
    // The exit clean-up reaches the very same flag.
    EXPECT_TRUE(app.owned_arcs().cancel_flag->load());
  }

  GIT_NODE_INSTALL_CANCELLED = false;
  EXPECT_EQ(invoke_command(app, "cancel_git_node_install", Json::object()), (Answer{true, "null"}));
  EXPECT_TRUE(GIT_NODE_INSTALL_CANCELLED.load());
  EXPECT_EQ(invoke_command(app, "cancel_git_node_install", Json::object()), (Answer{true, "null"}));
  EXPECT_TRUE(GIT_NODE_INSTALL_CANCELLED.load());
}

TEST(ShellCommands, MachineQueries) {
  FakeApp app;
  EXPECT_EQ(invoke_command(app, "get_system_cpu_cores", Json::object()),
            (Answer{true, std::to_string(std::thread::hardware_concurrency())}));
  EXPECT_EQ(invoke_command(app, "is_elevated", Json::object()),
            (Answer{true, ::geteuid() == 0 ? "true" : "false"}));
}

TEST(ShellCommands, SystemProxyInfoIsNullOrServerThenEnabled) {
  mbl::testing::TempDir empty;
  // No desktop settings tool on the search path: the variables decide.
  ScopedEnv path("PATH", empty.path().string());
  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY"}) {
    cleared.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }
  FakeApp app;
  EXPECT_EQ(invoke_command(app, "get_system_proxy_info", Json::object()), (Answer{true, "null"}));

  ScopedEnv proxy("http_proxy", "http://127.0.0.1:3128");
  const auto answer = invoke_command(app, "get_system_proxy_info", Json::object());
  ASSERT_TRUE(answer && answer->ok);
  const Json info = Json::parse(answer->json);
  ASSERT_TRUE(info.is_object());
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info.begin().key(), "server");
  EXPECT_NE(info["server"].get<std::string>().find("127.0.0.1:3128"), std::string::npos);
  EXPECT_EQ(info["enabled"], true);
}
