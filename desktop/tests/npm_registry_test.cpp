// The machine's real npm, run by the launcher's own Node.js copy, against a
// tiny loopback registry: one package document and its tarball.
#include "node/npm_install.h"
#include "node/npm_missing.h"
#include "node/runtime_paths.h"

#include "support/archive_fixtures.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/loopback_server.h"
#include "support/temp_launcher.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

std::string sha512_integrity(const std::string& bytes) {
  EXPECT_GE(sodium_init(), 0);
  unsigned char digest[crypto_hash_sha512_BYTES];
  crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string out(sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return "sha512-" + out;
}

class NpmRegistry : public ::testing::Test {
 protected:
  TempLauncher launcher;
  LoopbackServer registry;
  FakeApp app;
  fs::path folder = launcher.scratch("install");
  // npm keeps its cache and settings in the test's own folder.
  ScopedEnv cache{"npm_config_cache", launcher.scratch("npm-cache").string()};
  ScopedEnv userconfig{"npm_config_userconfig", launcher.scratch("npmrc").string()};
  ScopedEnv notifier{"npm_config_update_notifier", "false"};

  void SetUp() override {
    write_file(launcher.scratch("npmrc"), "");
    publish("tiny-pkg", "1.0.0");
    place_own_node_copy();
    change_settings(app, [this](AppConfig& config) {
      config.lang = "en";
      config.npm_registry = registry.url("/");
    });
  }

  void publish(const std::string& name, const std::string& version) {
    const std::string tarball = make_tar(
        {{"package/package.json", TarItem::Type::file,
          Json{{"name", name}, {"version", version}, {"main", "index.js"}}.dump()},
         {"package/index.js", TarItem::Type::file, "module.exports = 'tiny';\n"}},
        TarFilter::gzip);
    const std::string tarball_path = "/" + name + "/-/" + name + "-" + version + ".tgz";
    const Json document = {
        {"name", name},
        {"dist-tags", {{"latest", version}}},
        {"versions",
         {{version,
           {{"name", name},
            {"version", version},
            {"dist", {{"tarball", registry.url(tarball_path)}, {"integrity", sha512_integrity(tarball)}}}}}}}};
    Route doc = ok_route(document.dump());
    doc.headers = {{"Content-Type", "application/json"}};
    registry.route("/" + name, doc);
    registry.route(tarball_path, ok_route(tarball));
  }

  // The layout of the linux-x64 distribution, its node and npm being the machine's.
  void place_own_node_copy() {
    const fs::path data = launcher.data();
    write_script(own_node_program(data), "echo \"$1\" >> '" + launcher.scratch("own-node-ran").string() +
                                             "'\nexec '" + machine_program("node").string() + "' \"$@\"\n");
    const fs::path npm_root = machine_program("npm").parent_path().parent_path();
    write_file(own_npm_cli(data), "require('" + (npm_root / "lib/cli.js").string() + "')(process)\n");
  }

  void write_package_json(const Json& dependencies) {
    write_file(folder / "package.json",
               Json{{"name", "app"}, {"version", "1.0.0"}, {"dependencies", dependencies}}.dump());
  }

  bool registry_asked_for(const std::string& path) const {
    const auto paths = registry.request_paths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }
};

}  // namespace

TEST_F(NpmRegistry, InstallRunUsesTheRegistryOfTheSettings) {
  write_package_json({{"tiny-pkg", "^1.0.0"}});
  EXPECT_EQ(run_task(app.runtime(), run_npm_install(app, folder)), (std::expected<void, std::string>{}));
  EXPECT_EQ(read_file(folder / "node_modules/tiny-pkg/index.js"), "module.exports = 'tiny';\n");
  EXPECT_TRUE(registry_asked_for("/tiny-pkg"));
  EXPECT_TRUE(registry_asked_for("/tiny-pkg/-/tiny-pkg-1.0.0.tgz"));
  // npm ran as the own node with the own entry script.
  EXPECT_EQ(recorded(launcher.scratch("own-node-ran")).substr(0, own_npm_cli(launcher.data()).string().size() + 1),
            own_npm_cli(launcher.data()).string() + "\n");
  const auto events = app.events_named("install-progress");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().payload,
            (Json{{"status", "installing"}, {"progress", 0.1}, {"log", "正在安装依赖，请稍候..."}}));
}

TEST_F(NpmRegistry, AFailedInstallNamesNpmsErrorsAndRemovesItsNodeModules) {
  write_package_json({{"tiny-pkg", "^1.0.0"}, {"no-such-pkg", "^1.0.0"}});
  const auto answer = run_task(app.runtime(), run_npm_install(app, folder));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("npm install failed: ")) << answer.error();
  EXPECT_NE(answer.error().find("E404"), std::string::npos) << answer.error();
  EXPECT_FALSE(fs::exists(folder / "node_modules"));
}

TEST_F(NpmRegistry, MissingPackagesAreInstalledWithTheirOutputForwarded) {
  write_package_json(Json::object());
  EXPECT_EQ(run_task(app.runtime(), install_missing_packages(app, folder, {"tiny-pkg@1.0.0"})),
            (std::expected<void, std::string>{}));
  EXPECT_TRUE(fs::exists(folder / "node_modules/tiny-pkg/package.json"));
  const auto lines = app.events_named("process-log");
  ASSERT_FALSE(lines.empty());
  for (const auto& e : lines) EXPECT_TRUE(e.payload.get<std::string>().starts_with("INFO: [npm] ")) << e.payload;

  EXPECT_EQ(run_task(app.runtime(), install_missing_packages(app, folder, {"no-such-pkg"})),
            std::unexpected(std::string("Failed to install missing packages [no-such-pkg], exit code: Some(1)")));
  EXPECT_TRUE(registry_asked_for("/no-such-pkg"));
}
