// The global Git mirror of a server whose Node.js cannot load the import
// hook, with the real Git on a configuration file of the test's own: what
// the start writes is undone, exactly once, however the server ends, and
// nothing that was there before is taken away.
#include <gtest/gtest.h>

#include "lib/lifecycle.h"
#include "mossbell/server/desktop_window.h"
#include "mossbell/server/mirror_undo.h"
#include "support/server_fixture.h"
#include "support/temp_dir.h"
#include "support/tool_fixtures.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "url.https://ghfast.top/https://github.com/.insteadOf";

class GitMirror : public ServerTest {
 protected:
  GitMirror() {
    change_settings(app, [](AppConfig& config) { config.github_proxy = {true, "https://ghfast.top/"}; });
  }
  // The launcher's own Node.js: an old version by its answer, the machine's
  // Node.js for everything else.
  void own_node_is_old() {
    write_script(launcher.data() / "node/bin/node",
                 "[ \"$1\" = -v ] && { echo v18.18.2; exit 0; }\nexec '" +
                     machine_program("node").string() + "' \"$@\"\n");
  }
  std::string values() const { return global_git({"--get-all", kKey}); }
  bool marker() const { return fs::exists(git_mirror_marker_path()); }
};

const Answer kNull{true, "null"};

}  // namespace

TEST_F(GitMirror, WhatTheStartWroteIsUndoneByEveryEnding) {
  own_node_is_old();
  struct Case {
    const char* name;
    const char* server;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"the server ends by itself", "ready,exit", [] {}},
      {"stop_mossbell", "ready", [this] { ASSERT_EQ(stop(), kNull); }},
      {"the desktop window closes", "ready", [this] { run_task(app.runtime(), stop_on_desktop_close(app)); }},
      {"the launcher exits", "ready", [this] { run_exit_cleanup(app); }},
  };
  for (const auto& c : cases) {
    server_does(c.server);
    const auto exits = payloads("process-exit").size();
    ASSERT_EQ(start(), kNull) << c.name;
    if (std::string(c.server) == "ready") {
      EXPECT_EQ(values(), "https://github.com/\n") << c.name << ": set while the server runs";
      EXPECT_TRUE(marker()) << c.name;
    }
    c.end();
    wait_for("process-exit", exits + 1);
    EXPECT_EQ(values(), "") << c.name;
    EXPECT_FALSE(marker()) << c.name;
  }
  EXPECT_EQ(global_git({"--list"}), "") << "no empty section is left behind";
}

TEST_F(GitMirror, AValueThatWasThereBeforeStays) {
  own_node_is_old();
  server_does("ready");
  struct Case {
    const char* name;
    const char* before;
    const char* during;
  };
  const Case cases[] = {
      {"the same value", "https://github.com/", "https://github.com/\n"},
      {"another value", "https://example.invalid/", "https://example.invalid/\nhttps://github.com/\n"},
  };
  for (const auto& c : cases) {
    global_git({"--unset-all", kKey});
    global_git({"--add", kKey, c.before});
    ASSERT_EQ(start(), kNull) << c.name;
    EXPECT_EQ(values(), c.during) << c.name;
    ASSERT_EQ(stop(), kNull);
    EXPECT_EQ(values(), std::string(c.before) + "\n") << c.name;
  }
}

TEST_F(GitMirror, ACrashedRunsMirrorIsUndoneBeforeTheNextIsSet) {
  own_node_is_old();
  {
    // A run that set the mirror and never got to its undo.
    FakeApp crashed;
    global_git({"--add", kKey, "https://github.com/"});
    record_git_mirror(crashed, {(bin / "git").string(), kKey, "https://github.com/", false});
  }
  server_does("ready");
  ASSERT_EQ(start(), kNull);
  EXPECT_EQ(values(), "https://github.com/\n") << "set once, by this start";
  ASSERT_EQ(stop(), kNull);
  EXPECT_EQ(values(), "") << "this start's own record says it wrote the value";
}

TEST_F(GitMirror, ANodeWithTheImportHookNeedsNoMirror) {
  server_does("ready");
  ASSERT_EQ(start(), kNull);
  wait_for_line("INFO: [GitHub Proxy] URL interceptor loaded, proxy: https://ghfast.top");
  EXPECT_EQ(values(), "");
  EXPECT_FALSE(marker());
  ASSERT_EQ(stop(), kNull);
}
