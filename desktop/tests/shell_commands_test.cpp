// The small commands of the shell, invoked through the program's own table.
#include "lib/bridge.h"
#include "node/install_flags.h"
#include "support/fake_app.h"
#include "support/invoke.h"

#include <gtest/gtest.h>

using namespace mbl;
using mbl::testing::Answer;
using mbl::testing::FakeApp;
using mbl::testing::invoke_command;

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
