// The machine's real npm, run by the launcher's own Node.js copy, against a
// tiny loopback registry: one package document and its tarball.
#include "node/npm_install.h"
#include "node/npm_missing.h"
#include "node/runtime_paths.h"

#include "support/fake_app.h"
#include "support/npm_registry.h"
#include "support/temp_launcher.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

// Each test gets a scratch launcher, a loopback registry serving files from the launcher's "npm"
// scratch folder, a fake app and an install folder. Declaration order matters: registry and folder
// are built from launcher, which is declared first.
class NpmRegistry : public ::testing::Test {
 protected:
  TempLauncher launcher;
  LoopbackNpmRegistry registry{launcher.scratch("npm")};
  FakeApp app;
  fs::path folder = launcher.scratch("install");

  // Publishes tiny-pkg 1.0.0 and places the launcher's own Node copy, whose runs are recorded
  // under "own-node-ran". It then sets the app's language to "en" and its npm registry to the
  // loopback URL.
  void SetUp() override {
    registry.publish("tiny-pkg", "1.0.0");
    place_own_node_copy(launcher.data(), launcher.scratch("own-node-ran"));
    change_settings(app, [this](AppConfig& config) {
      config.lang = "en";
      config.npm_registry = registry.url();
    });
  }

  // Writes a minimal package.json named "app" whose dependencies object is the given JSON.
  void write_package_json(const Json& dependencies) {
    write_file(folder / "package.json",
               Json{{"name", "app"}, {"version", "1.0.0"}, {"dependencies", dependencies}}.dump());
  }
};

}  // namespace

TEST_F(NpmRegistry, InstallRunUsesTheRegistryOfTheSettings) {
  write_package_json({{"tiny-pkg", "^1.0.0"}});
  // A successful run yields an empty expected value.
  EXPECT_EQ(run_task(app.runtime(), run_npm_install(app, folder)), (std::expected<void, std::string>{}));
  EXPECT_EQ(read_file(folder / "node_modules/tiny-pkg/index.js"), "module.exports = 'tiny';\n");
  // The package document and the tarball must both come from the loopback registry, which shows
  // the registry from the settings was used.
  EXPECT_TRUE(registry.asked_for("/tiny-pkg"));
  EXPECT_TRUE(registry.asked_for("/tiny-pkg/-/tiny-pkg-1.0.0.tgz"));
  // npm ran as the own node with the own entry script.
  EXPECT_EQ(recorded(launcher.scratch("own-node-ran")).substr(0, own_npm_cli(launcher.data()).string().size() + 1),
            own_npm_cli(launcher.data()).string() + "\n");
  // The first install-progress event must have progress 0.1 and this fixed log text, even though
  // the language setting is "en".
  const auto events = app.events_named("install-progress");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().payload,
            (Json{{"status", "installing"}, {"progress", 0.1}, {"log", "正在安装依赖，请稍候..."}}));
}

TEST_F(NpmRegistry, AFailedInstallNamesNpmsErrorsAndRemovesItsNodeModules) {
  // no-such-pkg was never published, so npm fails with E404.
  write_package_json({{"tiny-pkg", "^1.0.0"}, {"no-such-pkg", "^1.0.0"}});
  const auto answer = run_task(app.runtime(), run_npm_install(app, folder));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("npm install failed: ")) << answer.error();
  EXPECT_NE(answer.error().find("E404"), std::string::npos) << answer.error();
  // node_modules is gone after the failure, including anything fetched for tiny-pkg.
  EXPECT_FALSE(fs::exists(folder / "node_modules"));
}

TEST_F(NpmRegistry, MissingPackagesAreInstalledWithTheirOutputForwarded) {
  // Empty dependencies: only the explicitly requested package gets installed.
  write_package_json(Json::object());
  EXPECT_EQ(run_task(app.runtime(), install_missing_packages(app, folder, {"tiny-pkg@1.0.0"})),
            (std::expected<void, std::string>{}));
  EXPECT_TRUE(fs::exists(folder / "node_modules/tiny-pkg/package.json"));
  const auto lines = app.events_named("process-log");
  ASSERT_FALSE(lines.empty());
  // Every forwarded process-log line must carry the "INFO: [npm] " prefix.
  for (const auto& e : lines) EXPECT_TRUE(e.payload.get<std::string>().starts_with("INFO: [npm] ")) << e.payload;

  // A failing missing-package install reports the package list in brackets and the exit code
  // written as "Some(1)".
  EXPECT_EQ(run_task(app.runtime(), install_missing_packages(app, folder, {"no-such-pkg"})),
            std::unexpected(std::string("Failed to install missing packages [no-such-pkg], exit code: Some(1)")));
  EXPECT_TRUE(registry.asked_for("/no-such-pkg"));
}
