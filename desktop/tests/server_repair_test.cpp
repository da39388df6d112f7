// The repair loop's command through the dispatcher, with a fake npm: what
// it installs, where, what it tells the frontend, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/server_fixture.h"
#include "support/tool_fixtures.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

// The dispatcher's answer for a command that succeeds with no value is JSON null.
const Answer kNull{true, "null"};
// A refusal answers false with its message encoded as a JSON string, so quotes and escapes compare
// exactly as the dispatcher writes them.
Answer error(const std::string& text) { return {false, Json(text).dump()}; }

class Repair : public ServerTest {
 protected:
  // npm that records its arguments and folder and exits with `code`.
  void fake_npm(int code) {
    // The fake answers the "-v" probe without recording it. The record therefore holds only
    // install calls, one line each, with the arguments and the working folder.
    write_script(bin / "npm", "[ \"$1\" = -v ] && exit 0\necho \"$* in $PWD\" >> '" + record.string() +
                                  "'\necho 'added 2 packages'\nexit " + std::to_string(code) + "\n");
  }
  // The command's argument key is qvDir, while the bell-missing-dep event names the same folder
  // qv_dir.
  Answer repair(Json packages, std::string folder) {
    return call("repair_missing_deps", Json{{"packages", std::move(packages)}, {"qvDir", std::move(folder)}});
  }

  fs::path record = launcher.scratch("npm-calls");
};

}  // namespace

TEST_F(Repair, InstallsTheNamedPackagesAndAsksForARestart) {
  fake_npm(0);
  // The folder as the server reported it, here reached through "..".
  EXPECT_EQ(repair({"left-pad", "@s/x"}, (version_dir / "../1.0.0").string()), kNull);
  // npm runs in the canonical folder, with ".." resolved. The package names follow "--", so no
  // name can be read as an option.
  EXPECT_NE(recorded(record).find(" -- left-pad @s/x in " + fs::canonical(version_dir).string()),
            std::string::npos)
      << recorded(record);
  // The log texts and the other event names go into one list, which checks that bell-dep-repaired
  // comes after every log line.
  std::vector<std::string> order;
  for (const auto& e : app.events())
    order.push_back(e.name == "process-log" ? e.payload.get<std::string>() : e.name);
  EXPECT_EQ(order, (std::vector<std::string>{"INFO: Installing runtime missing packages: left-pad, @s/x",
                                             "INFO: [npm] added 2 packages",
                                             "INFO: Missing packages repaired. Auto-restarting MossBell...",
                                             "bell-dep-repaired"}));
  EXPECT_TRUE(payloads("bell-dep-repaired")[0].is_null());
}

// Every case except "npm fails" is refused before npm starts. Each case removes npm first, so no
// earlier case's script carries over.
TEST_F(Repair, RefusalsAndFailures) {
  // Only left-pad is present in the folder, which makes the "everything present" case; yaml is
  // still missing.
  fs::create_directories(version_dir / "node_modules/left-pad");
  struct Case {
    const char* name;
    int npm;  // -1: no npm at all
    Json packages;
    std::string folder;
    Answer answer;
  };
  const Case cases[] = {
      {"nothing to repair", 0, Json::array(), "/anywhere", kNull},
      {"not an installation", 0, {"left-pad"}, launcher.scratch("elsewhere").string(),
       error("Not a known MossBell installation: " + launcher.scratch("elsewhere").string())},
      {"everything present", 0, {"left-pad"}, version_dir.string(),
       error("The missing packages are all installed already; reinstalling cannot fix it: left-pad")},
      {"a name npm must not see", 0, {"left-pad", "-g"}, version_dir.string(),
       error("Invalid npm package name: -g")},
      {"npm fails", 1, {"left-pad", "yaml"}, version_dir.string(),
       error("Failed to install missing packages [left-pad, yaml], exit code: Some(1)")},
      {"no npm", -1, {"yaml"}, version_dir.string(),
       error("npm not found, cannot repair missing dependencies")},
  };
  for (const auto& c : cases) {
    fs::remove(bin / "npm");
    if (c.npm >= 0) fake_npm(c.npm);
    EXPECT_EQ(repair(c.packages, c.folder), c.answer) << c.name;
  }
  // No refused or failed repair announces success, and "-g" never reaches npm.
  EXPECT_TRUE(payloads("bell-dep-repaired").empty());
  EXPECT_EQ(recorded(record).find("-g"), std::string::npos);
}

// A dependency installation locks its folder against a repair and against the start's own
// installation. The refusal names the folder as each caller spelled it, but the lock matches the
// resolved folder.
TEST_F(Repair, NpmInTheFolderIsRefusedWhileAnotherRunWorksThere) {
  // A dependency installation of the folder whose npm waits for `hold` to go.
  const fs::path hold = launcher.scratch("hold");
  write_file(hold, "");
  write_script(bin / "npm", "[ \"$1\" = -v ] && exit 0\necho \"$* in $PWD\" >> '" + record.string() +
                                "'\nwhile [ -e '" + hold.string() + "' ]; do /bin/sleep 0.05; done\n");
  write_file(version_dir / "package.json", R"({"dependencies": {"left-pad": "1"}})");
  // The command returns while npm still waits; the installation goes on in the background and
  // reports through install-progress.
  ASSERT_EQ(call("install_mossbell_dependencies", Json{{"version", version_dir.string()}}), kNull);

  const std::string busy = "Another install is working in this folder; try again once it has ended: ";
  const std::string spelled = (version_dir / "../1.0.0").string();
  EXPECT_EQ(repair({"left-pad"}, spelled), error(busy + spelled));
  EXPECT_EQ(start(), error("ERROR: Dependency installation failed, aborting: " + busy + version_dir.string()))
      << "the start's own installation of missing packages";
  EXPECT_FALSE(running());

  fs::remove(hold);
  EXPECT_TRUE(eventually([&] {
    const auto progress = payloads("install-progress");
    return !progress.empty() && progress.back()["status"] == "done";
  }));
  EXPECT_EQ(repair({"left-pad"}, spelled), kNull) << "the folder is free again";
  const auto calls = recorded(record);
  // Two recorded lines: the background installation and the last repair.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 2) << "the refused runs never started npm: " << calls;
  EXPECT_NE(calls.find("-- left-pad in "), std::string::npos) << calls;
}
