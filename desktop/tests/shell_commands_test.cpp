// The small commands of the shell, invoked through the program's own table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "config/open_directory.h"
#include "config/settings_store.h"
#include "lib/bridge.h"
#include "mossbell/versions/version_install_state.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/temp_dir.h"
#include "support/temp_launcher.h"

using namespace mbl;
using mbl::testing::Answer;
using mbl::testing::FakeApp;
using mbl::testing::invoke_command;
using mbl::testing::ScopedEnv;
using mbl::testing::write_script;

// Greeting text comes back as a JSON string, so the quotes in the name arrive escaped; an object
// without `name` fails with a message naming the key and the command, and `get_app_version`
// succeeds even when handed a byte payload.
TEST(ShellCommands, GreetAndVersion) {
  FakeApp app;
  EXPECT_EQ(invoke_command(app, "greet", Json{{"name", "Ann \"A\""}}),
            (Answer{true, R"("Hello, Ann \"A\"! You've been greeted from the backend!")"}));
  EXPECT_EQ(
      invoke_command(app, "greet", Json::object()),
      (Answer{
          false,
          R"("invalid args `name` for command `greet`: command greet missing required key name")"}));
  EXPECT_EQ(invoke_command(app, "get_app_version", Bytes{}), (Answer{true, R"("1.0.8")"}));
  // Command names are matched exactly: a changed case, a trailing space or a newline finds no
  // entry, which invoke_command reports as nullopt rather than as a failed answer.
  for (const char* name : {"Greet", "greet ", "get_app_version\n"}) {
    EXPECT_EQ(invoke_command(app, name, Json{{"name", "Ann"}}), std::nullopt) << name;
  }
}

// Cancelling twice answers null both times and leaves the flag raised, so the command sets the
// flag rather than toggling it.
TEST(ShellCommands, CancelInstallRaisesItsFlag) {
  FakeApp app;
  // The flag is taken by reference from the app's own services, so the test reads the same state
  // the command writes.
  auto& flag = app.services().get<VersionInstallState>().cancelled;
  ASSERT_FALSE(flag.load());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(invoke_command(app, "cancel_install", Json::object()), (Answer{true, "null"}));
    EXPECT_TRUE(flag.load());
  }
}

// Each answer is checked against the same system call the test makes itself, so the expectation
// holds on any machine and under any user.
TEST(ShellCommands, MachineQueries) {
  FakeApp app;
  EXPECT_EQ(invoke_command(app, "get_system_cpu_cores", Json::object()),
            (Answer{true, std::to_string(std::thread::hardware_concurrency())}));
  EXPECT_EQ(invoke_command(app, "is_elevated", Json::object()),
            (Answer{true, ::geteuid() == 0 ? "true" : "false"}));
}

// With no helper tool reachable and no proxy variable set the answer is JSON null; once
// `http_proxy` is set it becomes an object of exactly two keys, `server` first.
TEST(ShellCommands, SystemProxyInfoIsNullOrServerThenEnabled) {
  mbl::testing::TempDir empty;
  // No desktop settings tool on the search path: the variables decide.
  ScopedEnv path("PATH", empty.path().string());
  // Each guard gives its variable no value, and the vector keeps all six alive until the test
  // ends; both spellings are cleared so neither can come from the environment running the tests.
  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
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
  // Only the host and port must appear in `server`, so the test does not fix whether a scheme is
  // kept.
  EXPECT_NE(info["server"].get<std::string>().find("127.0.0.1:3128"), std::string::npos);
  EXPECT_EQ(info["enabled"], true);
}

namespace {

namespace fs = std::filesystem;

// `launcher` is declared before `app`, so it is built before the app and destroyed after it.
class OpenDirectoryTest : public ::testing::Test {
 protected:
  // Loads the stored config, replaces the data mode and the selected version, and writes it back
  // so the next `directory_of_kind` call sees the choice; a failed write ends the test.
  void select(std::string data_mode, LocalBellItem item) {
    AppConfig config = load_app_config(app);
    config.data_mode = std::move(data_mode);
    config.mossbell.version = std::move(item);
    ASSERT_TRUE(write_app_config(app, config));
  }
  std::expected<fs::path, std::string> folder(const std::string& kind,
                                              std::optional<std::string> custom = std::nullopt) {
    return directory_of_kind(app, kind, custom);
  }

  mbl::testing::TempLauncher launcher;
  FakeApp app;
};

}  // namespace

// `data` is `qv_data` unless the mode is exactly `local` with a version selected: `local` with
// version 1.12.0 and no folder gives data/mossbell/1.12.0/data, while a folder of /srv/bell gives
// /srv/bell/data and makes `bell` /srv/bell.
TEST_F(OpenDirectoryTest, FolderOfEachKind) {
  const fs::path data = launcher.data();
  EXPECT_EQ(folder("root"), data);
  EXPECT_EQ(folder("logs"), data / "logs");
  EXPECT_EQ(folder("root", "/elsewhere"), data) << "customPath is only for node and git";
  EXPECT_EQ(folder("node"), data / "node");
  EXPECT_EQ(folder("git"), data / "git");

  // As the expectations below show, the item's first field is a folder and its second a version.
  select("global", {"", "", false});
  EXPECT_EQ(folder("data"), data / "qv_data");
  EXPECT_EQ(folder("bell"), data / "mossbell");
  select("local", {"", "", false});
  EXPECT_EQ(folder("data"), data / "qv_data") << "local without a selected version";
  select("global", {"", "1.12.0", false});
  EXPECT_EQ(folder("data"), data / "qv_data");
  EXPECT_EQ(folder("bell"), data / "mossbell/1.12.0");
  select("local", {"", "1.12.0", false});
  EXPECT_EQ(folder("data"), data / "mossbell/1.12.0/data");
  select("local", {"/srv/bell", "1.12.0", false});
  EXPECT_EQ(folder("data"), fs::path("/srv/bell/data"));
  EXPECT_EQ(folder("bell"), fs::path("/srv/bell"));
  select("Local", {"", "1.12.0", false});
  EXPECT_EQ(folder("data"), data / "qv_data") << "exact case";
}

// For `git` an existing file loses its name and then a trailing `cmd` or `bin` folder
// (Git/mingw64/bin/git gives Git/mingw64), while Git/cmd/other/git only loses the file; for `node`
// only `bin` is dropped, so Git/cmd/git gives Git/cmd.
TEST_F(OpenDirectoryTest, ProgramPathsStandForTheirInstallFolder) {
  const fs::path tools = launcher.scratch("tools");
  // The program files are created empty so they exist on disk; missing/git is not, and a path
  // naming nothing comes back unchanged.
  for (const char* file : {"Git/cmd/git", "Git/mingw64/bin/git", "nodejs/bin/node", "nodejs/node",
                           "Git/cmd/other/git"}) {
    mbl::testing::write_file(tools / file, "");
  }
  struct Case {
    const char* kind;
    fs::path custom;
    fs::path expected;
  };
  const Case cases[] = {
      {"git", tools / "Git/cmd/git", tools / "Git"},
      {"git", tools / "Git/mingw64/bin/git", tools / "Git/mingw64"},
      {"git", tools / "Git/cmd/other/git", tools / "Git/cmd/other"},
      {"git", tools / "Git", tools / "Git"},
      {"git", tools / "missing/git", tools / "missing/git"},
      {"node", tools / "nodejs/bin/node", tools / "nodejs"},
      {"node", tools / "nodejs/node", tools / "nodejs"},
      {"node", tools / "Git/cmd/git", tools / "Git/cmd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder(c.kind, c.custom.string()), c.expected) << c.kind << " " << c.custom;
  }
}

// A fake `xdg-open`, found first on PATH, writes its arguments one per line into a temporary file
// and renames it, so the record appears only once complete.
TEST_F(OpenDirectoryTest, OpensWithTheSystemHandlerAfterCreatingTheFolder) {
  const fs::path record = launcher.scratch("opened");
  write_script(launcher.scratch("bin") / "xdg-open", "printf '%s\\n' \"$@\" > '" + record.string() +
                                                         ".tmp'; mv '" + record.string() +
                                                         ".tmp' '" + record.string() + "'\n");
  ScopedEnv path("PATH", launcher.scratch("bin").string() + ":/usr/bin:/bin");
  // Polls every 10 ms for up to 3000 rounds, about 30 seconds, then reads and deletes the record
  // so the next check waits for a new one.
  const auto opened = [&]() -> std::string {
    for (int i = 0; i < 3000 && !fs::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = mbl::testing::read_file(record);
    fs::remove(record);
    return text;
  };

  fs::remove_all(launcher.data() / "logs");
  EXPECT_EQ(
      invoke_command(app, "open_directory", Json{{"dirType", "logs"}, {"customPath", nullptr}}),
      (Answer{true, "null"}));
  EXPECT_TRUE(fs::is_directory(launcher.data() / "logs"));
  EXPECT_EQ(opened(), (launcher.data() / "logs").string() + "\n");

  // The space in the folder name shows the path reaches the handler as one argument, one line in
  // the record.
  const fs::path missing = launcher.scratch("new tools/git");
  EXPECT_EQ(invoke_command(app, "open_directory",
                           Json{{"dirType", "git"}, {"customPath", missing.string()}}),
            (Answer{true, "null"}));
  EXPECT_TRUE(fs::is_directory(missing)) << "a path that names nothing becomes a folder";
  EXPECT_EQ(opened(), missing.string() + "\n");

  // Kind names are matched exactly, so a changed case, a trailing space or an empty kind fails
  // with the kind echoed in the message.
  for (const char* kind : {"Root", "logs ", ""}) {
    EXPECT_EQ(invoke_command(app, "open_directory", Json{{"dirType", kind}}),
              (Answer{false, write_compact(Json(std::string("Unknown directory type: ") + kind))}));
  }
  // No folder can be made beneath a regular file, so creating it fails and the handler is never
  // run.
  mbl::testing::write_file(launcher.scratch("plain-file"), "");
  const auto blocked = invoke_command(
      app, "open_directory",
      Json{{"dirType", "node"}, {"customPath", (launcher.scratch("plain-file") / "sub").string()}});
  EXPECT_EQ(blocked, (Answer{false, R"("Not a directory")"}));
  EXPECT_FALSE(fs::exists(record)) << "nothing is opened after a refusal";
}

// `get_app_config` answers the config written compactly; `save_app_config` stores an object
// holding only `lang`, while a string or a byte payload is refused with a message naming the
// argument and command.
TEST(SettingsCommands, LoadAndSaveThroughTheBridge) {
  mbl::testing::TempLauncher launcher;
  FakeApp app;
  // A command that reads no payload argument runs whatever the payload holds.
  const auto loaded = invoke_command(app, "get_app_config", Bytes{1, 2});
  ASSERT_TRUE(loaded && loaded->ok) << *loaded;
  EXPECT_EQ(loaded->json, write_app_config_compact(load_app_config(app)));

  EXPECT_EQ(invoke_command(app, "save_app_config", Json{{"config", {{"lang", "en-US"}}}}),
            (Answer{true, "null"}));
  EXPECT_EQ(load_app_config(app).lang, "en-US");

  const auto refused = invoke_command(app, "save_app_config", Json{{"config", "en-US"}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_TRUE(refused->json.starts_with(
      R"("invalid args `config` for command `save_app_config`: invalid type: string \"en-US\")"))
      << refused->json;
  EXPECT_EQ(
      invoke_command(app, "save_app_config", Bytes{}),
      (Answer{
          false,
          R"("invalid args `config` for command `save_app_config`: command )"
          R"(save_app_config expected a value for key config but the IPC call used a bytes payload")"}));
  EXPECT_EQ(load_app_config(app).lang, "en-US") << "a refused save writes nothing";
}
