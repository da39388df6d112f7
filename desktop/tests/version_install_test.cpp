// Installing versions and their dependencies through the real dispatcher:
// release archives from a loopback server, npm as a fake program on the
// search path, the default user's data in the data root.
#include "config/settings_store.h"
#include "mossbell/versions/default_user_data.h"
#include "mossbell/versions/default_user_settings.h"
#include "mossbell/versions/version_install_state.h"
#include "utils/download.h"

#include "support/archive_fixtures.h"
#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/npm_registry.h"
#include "support/temp_launcher.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>

using namespace mbl;
using namespace mbl::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Builds the expected install-progress payload. Json equality compares the numbers exactly, so a
// value such as 500.0 / 1200 must equal what the installer computed.
Json event(const std::string& status, double progress, const std::string& log) {
  return Json{{"status", status}, {"progress", progress}, {"log", log}};
}

// Answer of a command that returns nothing: the JSON text null.
Answer ok_null() { return {true, "null"}; }
// Error answers carry their text as a JSON string. dump adds the quotes and escapes, so err("a")
// holds "\"a\"".
Answer err(const std::string& text) { return {false, Json(text).dump()}; }

// A release as GitHub packs it: every file below one top folder, the
// folder's own entry first.
std::string release_zip(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& top = "MossBell-1.2.0") {
  // The top folder's entry comes first with no content, then every file beneath it.
  std::vector<ZipItem> items{{top + "/", ""}};
  for (const auto& [name, content] : files) items.push_back({top + "/" + name, content});
  return make_zip(items);
}

// The smallest release the dependency step accepts: a package.json and a server.js under the
// default top folder.
std::string small_release() {
  return release_zip({{"package.json", R"({"name":"mossbell","version":"1.2.0"})"}, {"server.js", "js"}});
}

// Release archives of this process still waiting in the download folder.
std::vector<std::string> leftover_archives() {
  std::vector<std::string> out;
  // Only names containing the archive marker count, so other files in the download folder do not
  // fail the check.
  for (auto& name : entries_of(*private_download_dir()))
    if (name.find("mossbell_") != std::string::npos) out.push_back(name);
  return out;
}

// Presses cancel through the real command when an install-progress event
// whose log starts with `cancel_at` goes out: a user reacting to that line.
class CancellingApp : public FakeApp {
 public:
  // Log prefix that triggers the cancel. Empty means never, and it is cleared after the first
  // match so cancel is pressed only once.
  std::string cancel_at;
  void emit(EventName event, const Json& payload) override {
    // Records the event first, so progress() already holds the line that caused the cancel.
    FakeApp::emit(event, payload);
    // payload.value needs an object, so other payloads are passed over.
    if (cancel_at.empty() || !payload.is_object()) return;
    if (payload.value("log", "").starts_with(cancel_at)) {
      cancel_at.clear();
      // Runs inside emit, so the cancel is raised before the install goes on past the step that
      // sent that line.
      EXPECT_EQ(invoke_command(*this, "cancel_install", Json::object()), ok_null());
    }
  }
};

// Members are built in declaration order. launcher must come before bin and npm_ran, which are
// scratch paths inside it, and server must come before endpoints, which reads its port.
class VersionInstall : public ::testing::Test {
 protected:
  TempLauncher launcher;
  LoopbackServer server;
  CancellingApp app;
  fs::path bin = launcher.scratch("bin");
  fs::path npm_ran = launcher.scratch("npm-ran");
  // The search path holds only bin, so the fake npm is the only program found by name. That is why
  // the scripts call /bin/mkdir and /bin/sleep by full path.
  ScopedEnv path{"PATH", bin.string()};
  // GitHub is the loopback server's /gh/ part; the API host matches nothing
  // and the accelerator list answers 404 (no listed prefixes).
  EndpointOverride endpoints{Json{{"github_host", "127.0.0.1:" + std::to_string(server.port()) + "/gh/"},
                                  {"github_api_host", "api.github.invalid"},
                                  {"accelerator_list", server.url("/list")}}};

  // English texts are expected unless a case switches language. By default npm just makes
  // node_modules/dep, so a finished install leaves a node_modules folder beside the release's
  // files.
  void SetUp() override {
    change_settings(app, [](AppConfig& config) { config.lang = "en"; });
    fake_npm("/bin/mkdir -p node_modules/dep\n");
  }

  // npm on the search path: records where it ran, then runs `body`.
  void fake_npm(const std::string& body) {
    // "npm -v" succeeds at once. Any other call appends its working folder to npm_ran and then
    // runs body, so each line of npm_ran is one run and names its folder.
    write_script(bin / "npm", "[ \"$1\" = -v ] && exit 0\npwd >> '" + npm_ran.string() + "'\n" + body);
  }
  fs::path versions() const { return launcher.data() / "mossbell"; }
  fs::path settings_json() const { return launcher.data() / "qv_data/default-user/settings.json"; }

  // Registers the route and returns the full address a command can download from.
  std::string serve(const std::string& path, Route route) {
    server.route(path, std::move(route));
    return server.url(path);
  }
  // invoke_command gives no value when it does not answer, and "no answer" then fails every
  // comparison visibly.
  Answer install(const std::string& version, const std::string& url) {
    return invoke_command(app, "install_mossbell_version", Json{{"version", version}, {"url", url}})
        .value_or(Answer{false, "no answer"});
  }
  Answer install_dependencies(const std::string& version) {
    return invoke_command(app, "install_mossbell_dependencies", Json{{"version", version}})
        .value_or(Answer{false, "no answer"});
  }
  // Payloads of the install-progress events, in emitted order.
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const auto& e : app.events_named("install-progress")) out.push_back(e.payload);
    return out;
  }
  // The background npm step's last event, "done" or "error", among the
  // events after the first `after`.
  Json wait_for_end(std::size_t after = 0) const {
    // Polls every 10 ms for up to 30 s. Because more than `after` events are required, an earlier
    // run's "done" is never mistaken for this run's end. Example: with 7 old events, it waits for
    // an 8th event that is done or error.
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
      const auto events = progress();
      if (events.size() > after && (events.back()["status"] == "done" || events.back()["status"] == "error"))
        return events.back();
      std::this_thread::sleep_for(10ms);
    }
    // A null Json never equals an expected event, so the caller's check fails too.
    ADD_FAILURE() << "the install never ended";
    return Json();
  }
  // Counts requests for exactly this path, for example to prove a download happened once.
  std::size_t asked(const std::string& path) const {
    const auto paths = server.request_paths();
    return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
  }
  // An installed version that every failing install must leave alone.
  void place_installed_version() { write_file(versions() / "1.0.0/server.js", "old"); }
  // The old folder must hold only its one file, with its content unchanged.
  void expect_installed_version_intact() const {
    EXPECT_EQ(entries_of(versions() / "1.0.0"), std::vector<std::string>{"server.js"});
    EXPECT_EQ(read_file(versions() / "1.0.0/server.js"), "old");
  }
};

}  // namespace

// 1,200 entries: the top folder, package.json, server.js and 1,197 files. Extraction is reported
// at entry indexes 500, 1000 and 1199 as index / 1200, with the label counting from one. Entry 500
// gives 0.4167 and "501/1200".
TEST_F(VersionInstall, InstallsTheReleaseAndReportsEveryStepInOrder) {
  // 1,200 entries: the top folder and 1,199 files.
  std::vector<std::pair<std::string, std::string>> files{
      {"package.json", R"({"name":"mossbell","version":"1.2.0"})"}, {"server.js", "js"}};
  for (int i = 0; i < 1197; ++i) files.emplace_back("public/f" + std::to_string(i) + ".txt", "x");
  const std::string zip = release_zip(files);
  const std::string url = serve("/releases/MossBell-1.2.0.zip", ok_route(zip));
  LogCapture log;

  EXPECT_EQ(install("1.2.0", url), ok_null());
  EXPECT_EQ(wait_for_end(), event("done", 1, "Installation complete!"));

  const auto events = progress();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), event("downloading", 0, "Preparing to download version 1.2.0..."));
  const auto extracting = std::find(events.begin(), events.end(),
                                    event("extracting", 0, "Download complete, extracting..."));
  ASSERT_NE(extracting, events.end());
  // Every event between the first and the extracting one is a download step.
  for (auto it = events.begin() + 1; it != extracting; ++it) EXPECT_EQ((*it)["status"], "downloading") << *it;
  // Sizes are shown in MiB (bytes / 1,048,576) with two decimals. The last download event has
  // progress 1 and equal done and total.
  const double mb = static_cast<double>(zip.size()) / 1048576.0;
  EXPECT_EQ(*(extracting - 1), event("downloading", 1, fmt::format("Downloaded: {:.2f} MB / {:.2f} MB", mb, mb)));
  // The top folder (entry 0) is skipped and not reported.
  const std::vector<Json> rest(extracting + 1, events.end());
  EXPECT_EQ(rest, (std::vector<Json>{
                      event("extracting", 500.0 / 1200, "Extracting: 501/1200 files..."),
                      event("extracting", 1000.0 / 1200, "Extracting: 1001/1200 files..."),
                      event("extracting", 1199.0 / 1200, "Extracting: 1200/1200 files..."),
                      event("installing", 0, "Installing dependencies (npm install)... this may take a few minutes"),
                      event("installing", 0.1, "正在安装依赖，请稍候..."),
                      event("done", 1, "Installation complete!"),
                  }));

  // The release's content is the version folder's content; nothing else is
  // left beside it or in the download folder.
  const fs::path folder = versions() / "1.2.0";
  // node_modules comes from the fake npm, and public keeps all 1,197 files.
  EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"node_modules", "package.json", "public", "server.js"}));
  EXPECT_EQ(entries_of(folder / "public").size(), 1197u);
  EXPECT_EQ(entries_of(versions()), std::vector<std::string>{"1.2.0"});
  EXPECT_TRUE(leftover_archives().empty());
  // canonical is used because the scratch folder's path may pass through links, and the npm run
  // must be in the version folder itself.
  EXPECT_EQ(recorded(npm_ran), fs::canonical(folder).string() + "\n");
  EXPECT_EQ(read_file(settings_json()), default_user_settings("1.2.0"));

  // The final request is checked for the launcher's own User-Agent.
  EXPECT_EQ(server.requests().back().headers.at("User-Agent"), "mossBell-launcher");
  const auto text = log.text();
  // With no accelerator, the given address is logged as the mirror used.
  for (const auto& line : {"Installing version: 1.2.0, URL: " + url, "Using download mirror: " + url})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Each entry loses its first path part. A file beside the top folder has nothing left and
// vanishes. Without a top folder, package.json is lost and src/server.js becomes server.js, so the
// npm step fails on the missing package.json.
TEST_F(VersionInstall, TheFirstPartOfEveryEntryIsDropped) {
  struct Case {
    const char* name;
    std::vector<ZipItem> items;
    std::vector<std::string> entries;
    Json last_event;
  };
  const Case cases[] = {
      {"a file beside the top folder",
       {{"README.md", "stray"}, {"MossBell-1.3.0/", ""}, {"MossBell-1.3.0/package.json", "{}"},
        {"MossBell-1.3.0/server.js", "js"}},
       {"node_modules", "package.json", "server.js"},
       event("done", 1, "Installation complete!")},
      {"no top folder: the first level is lost",
       {{"package.json", "{}"}, {"src/server.js", "js"}},
       {"server.js"},
       event("error", 0, "Failed to install dependencies: package.json 文件不存在")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own version, 1.3.0 then 1.3.1, so folders and routes do not collide.
    const std::string version = "1.3." + std::to_string(n++);
    EXPECT_EQ(install(version, serve("/r/" + version + ".zip", ok_route(make_zip(c.items)))), ok_null());
    EXPECT_EQ(wait_for_end(), c.last_event);
    EXPECT_EQ(entries_of(versions() / version), c.entries);
  }
}

TEST_F(VersionInstall, UnusableVersionsAndAddressesAreRefusedBeforeAnythingHappens) {
  const std::string good_url = serve("/r/ok.zip", ok_route(small_release()));
  struct Case {
    const char* lang;
    std::string version;
    std::string url;
    Answer answer;
  };
  const Case cases[] = {
      {"en", "", good_url, err("Invalid version number")},
      {"en", "..", good_url, err("Invalid version number")},
      {"en", "a/b", good_url, err("Invalid version number")},
      {"en", "a\\b", good_url, err("Invalid version number")},
      {"zh-CN", "C:x", good_url, err("无效的版本号")},
      {"en", "1.2.0", "file:///etc/passwd",
       err("The download address must start with http:// or https://: file:///etc/passwd")},
      {"en", "1.2.0", "ftp://127.0.0.1/x.zip",
       err("The download address must start with http:// or https://: ftp://127.0.0.1/x.zip")},
      {"en", "1.2.0", "http://", err("The download address must start with http:// or https://: http://")},
      {"zh-CN", "1.2.0", "javascript:alert(1)", err("下载地址必须以 http:// 或 https:// 开头: javascript:alert(1)")},
  };
  for (const auto& c : cases) {
    // The language changes per case, so both languages' refusals are checked.
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    EXPECT_EQ(install(c.version, c.url), c.answer) << c.version << " " << c.url;
  }
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists(versions()));
}

// The entry's mode is S_IFLNK | 0777, but it lands as a plain file holding the target text.
// symlink_status checks the entry itself without following it.
TEST_F(VersionInstall, ALinkInTheReleaseArrivesAsAPlainFileHoldingItsTarget) {
  const std::string zip = make_zip({{"MossBell-1.2.0/", ""},
                                    {"MossBell-1.2.0/package.json", "{}"},
                                    {"MossBell-1.2.0/server.js", "js"},
                                    {"MossBell-1.2.0/public/latest.js", "../server.js", ZipItem::Method::store, false,
                                     S_IFLNK | 0777}});
  EXPECT_EQ(install("1.2.0", serve("/r/1.2.0.zip", ok_route(zip))), ok_null());
  EXPECT_EQ(wait_for_end(), event("done", 1, "Installation complete!"));
  const fs::path link = versions() / "1.2.0/public/latest.js";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
  EXPECT_EQ(read_file(link), "../server.js");
}

// Locks are taken per version and per folder: a second install of a version that is downloading or
// running npm is refused, and so is a dependency install into the same folder, even when it is
// spelled through "..". The refusal echoes the spelling given.
TEST_F(VersionInstall, OneVersionOrFolderIsWorkedOnByOneRunAtATime) {
  // npm holds the first install's background step until `hold` goes.
  const fs::path hold = launcher.scratch("hold");
  write_file(hold, "");
  // The fake npm waits while the hold file exists, keeping the first install's background step
  // running.
  fake_npm("while [ -e '" + hold.string() + "' ]; do /bin/sleep 0.05; done\n/bin/mkdir -p node_modules/dep\n");
  Route slow = ok_route(small_release());
  // Delaying the response head keeps the first install downloading while the second one is tried.
  slow.head_delay = 300ms;
  const std::string url = serve("/r/1.2.0.zip", slow);
  const fs::path folder = versions() / "1.2.0";
  const std::string busy = "Another install is working in this folder; try again once it has ended: ";

  auto first = std::async(std::launch::async, [&] { return install("1.2.0", url); });
  // Spins until the first install has emitted something or already answered.
  while (progress().empty() && first.wait_for(10ms) != std::future_status::ready) {
  }
  EXPECT_EQ(install("1.2.0", url), err("Version 1.2.0 is being installed by another task; try again once it has ended"))
      << "while the first downloads";
  // The install answers once extraction ends. npm is still held in the background.
  EXPECT_EQ(first.get(), ok_null());
  struct Case {
    const char* lang;
    std::function<Answer()> run;
    Answer answer;
  };
  const Case while_npm_runs[] = {
      {"zh-CN", [&] { return install("1.2.0", url); }, err("版本 1.2.0 正在被另一个任务安装，请等它结束后再试")},
      {"en", [&] { return install_dependencies("1.2.0"); }, err(busy + folder.string())},
      {"en", [&] { return install_dependencies((folder / "../1.2.0").string()); },
       err(busy + (folder / "../1.2.0").string())},
  };
  for (const auto& c : while_npm_runs) {
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    EXPECT_EQ(c.run(), c.answer) << c.answer.json;
  }
  fs::remove(hold);
  EXPECT_EQ(wait_for_end(), event("done", 1, "Installation complete!"));
  EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"node_modules", "package.json", "server.js"}));
  // The server was asked once and npm ran once, so the refused attempts did no work.
  EXPECT_EQ(recorded(npm_ran), fs::canonical(folder).string() + "\n") << "npm ran once";
  EXPECT_EQ(asked("/r/1.2.0.zip"), 1u);

  // Each run lets go of the folder at its end.
  const auto before = progress().size();
  // A fresh dependency install succeeds, showing the folder lock was released when the run ended.
  EXPECT_EQ(install_dependencies("1.2.0"), ok_null());
  EXPECT_EQ(wait_for_end(before), event("done", 1, "Dependency installation complete!"));
}

// An existing folder or file of the version's name makes the install answer ok at once. It only
// logs a skip and leaves the content, events and server untouched.
TEST_F(VersionInstall, AnExistingVersionIsLeftAlone) {
  const std::string url = serve("/r/ok.zip", ok_route(small_release()));
  write_file(versions() / "1.2.0/keep.txt", "mine");  // a folder, even one a user made
  write_file(versions() / "1.2.1", "a file");         // a file of that name counts too
  // The const char* names become std::string so the log text can be built with +.
  for (const std::string version : {"1.2.0", "1.2.1"}) {
    LogCapture log;
    EXPECT_EQ(install(version, url), ok_null()) << version;
    EXPECT_NE(log.text().find("Version " + version + " already exists, skipping"), std::string::npos);
  }
  EXPECT_EQ(read_file(versions() / "1.2.0/keep.txt"), "mine");
  EXPECT_EQ(read_file(versions() / "1.2.1"), "a file");
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(server.requests().empty());
}

// Every failure, whether at download or extraction, must answer an error and leave no 1.2.0 folder
// and no archive, with 1.0.0 intact. Reusing 1.2.0 in every case proves the cleanup allows a
// retry, which the last install confirms.
TEST_F(VersionInstall, AFailedInstallRemovesWhatItMadeSoItCanBeInstalledAgain) {
  place_installed_version();
  // A 1 MiB body broken off after 100 KiB, so the download fails partway.
  Route aborted = ok_route(std::string(1u << 20, 'a'));
  aborted.cut = Route::Cut::abort;
  aborted.cut_after = 100 * 1024;
  // A port nothing listens on, so the request itself cannot be sent.
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/r.zip";
  struct Case {
    const char* name;
    Route route;
    std::string answer_part;
    const char* last_status;
  };
  const Case cases[] = {
      {"refused", status_route(404), "HTTP Error: 404 Not Found", "downloading"},
      {"broken off", aborted, "request or response body error", "downloading"},
      {"not an archive", ok_route("just some text"), "cannot ", "extracting"},
      {"bad checksum",
       ok_route(make_zip({{"r/", ""}, {"r/server.js", std::string(5000, 'g'), ZipItem::Method::deflate, false, {}, true}})),
       "cannot read server.js", "extracting"},
      {"entry leaving the folder", ok_route(make_zip({{"r/ok.js", "ok"}, {"r/../../evil.js", "evil"}})),
       "unsafe archive entry \"r/../../evil.js\": '..' segment", "extracting"},
  };
  // SCOPED_TRACE tags failures with the case name, and a fresh LogCapture keeps each case's log
  // apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const auto answer = install("1.2.0", serve("/r/1.2.0.zip", c.route));
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(Json::parse(answer.json).get<std::string>().find(c.answer_part), std::string::npos) << answer.json;
    EXPECT_EQ(progress().back()["status"], c.last_status);
    EXPECT_FALSE(fs::exists(versions() / "1.2.0"));
    EXPECT_EQ(entries_of(versions()), std::vector<std::string>{"1.0.0"});
    EXPECT_TRUE(leftover_archives().empty());
    expect_installed_version_intact();
  }
  LogCapture log;
  EXPECT_FALSE(install("1.2.0", unreachable).ok);
  EXPECT_NE(log.text().find("Download failed: error sending request for url (" + unreachable + ")"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(versions() / "1.2.0"));

  EXPECT_EQ(install("1.2.0", serve("/r/1.2.0.zip", ok_route(small_release()))), ok_null());
  EXPECT_EQ(wait_for_end(), event("done", 1, "Installation complete!"));
  EXPECT_TRUE(fs::exists(versions() / "1.2.0/server.js"));
  // The entry with two ".." segments wrote nothing outside the versions folder.
  EXPECT_FALSE(fs::exists(launcher.data() / "evil.js"));
}

// A cancel during download or during extraction answers its own text, ends the dialog with an
// error event, and leaves only the old version. npm never runs.
TEST_F(VersionInstall, ACancelLeavesNothingBehindAndTheNextInstallGoesAhead) {
  place_installed_version();
  // 4 MiB sent in 64 KiB pieces every 20 ms, which takes about 1.3 s, so the cancel at the first
  // "Downloaded: " line hits while data still flows.
  Route slow = ok_route(std::string(4u << 20, 'z'));
  slow.piece_size = 64 * 1024;
  slow.piece_delay = 20ms;
  struct Case {
    const char* name;
    Route route;
    const char* cancel_at;
    const char* text;
  };
  const Case cases[] = {
      {"while data flows", slow, "Downloaded: ", "Download cancelled"},
      {"while extracting", ok_route(small_release()), "Download complete, extracting...", "Extraction cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.cancel_at = c.cancel_at;
    EXPECT_EQ(install("1.2.0", serve("/r/1.2.0.zip", c.route)), err(c.text));
    EXPECT_EQ(progress().back(), event("error", 0, c.text));
    EXPECT_EQ(entries_of(versions()), std::vector<std::string>{"1.0.0"});
    EXPECT_TRUE(leftover_archives().empty());
    expect_installed_version_intact();
  }
  EXPECT_FALSE(fs::exists(npm_ran));
  // The flag stays raised until the next install clears it.
  EXPECT_TRUE(app.services().get<VersionInstallState>().cancelled.load());
  EXPECT_EQ(install("1.2.0", serve("/r/1.2.0.zip", ok_route(small_release()))), ok_null());
  EXPECT_EQ(wait_for_end(), event("done", 1, "Installation complete!"));
}

// A GitHub address is raced between the direct address and the accelerator prefix, and the first
// to succeed is logged as the mirror. With the accelerator off, or for another host, only the
// given address is tried.
TEST_F(VersionInstall, AGithubAddressRacesAcrossTheAcceleratorPrefixes) {
  const std::string zip = small_release();
  const std::string github_url = server.url("/gh/MossBell/MossBell/archive/refs/tags/1.2.0.zip");
  // The accelerated address is the prefix followed by the full GitHub address.
  const std::string accelerated = server.url("/accel/") + github_url;
  const std::string elsewhere = server.url("/elsewhere/1.2.0.zip");
  server.route("/accel/" + github_url, ok_route(zip));
  server.route("/accel/" + elsewhere, ok_route(zip));
  struct Case {
    const char* name;
    bool accelerator;
    Route direct;
    std::string url;
    std::string winner;
  };
  const Case cases[] = {
      {"a prefix wins over a refusing GitHub", true, status_route(503), github_url, accelerated},
      {"accelerator off: the address alone", false, ok_route(zip), github_url, github_url},
      {"another host is never prefixed", true, ok_route(zip), elsewhere, elsewhere},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    change_settings(app, [&](AppConfig& config) {
      config.github_proxy.enable = c.accelerator;
      config.github_proxy.url = server.url("/accel/");
    });
    // Stripping the server's base address leaves the path, so this case's direct route is set or
    // replaced.
    server.route(c.url.substr(server.url().size()), c.direct);
    const auto before = server.request_paths().size();
    const std::string version = "1.2." + std::to_string(n++);
    LogCapture log;
    EXPECT_EQ(install(version, c.url), ok_null());
    EXPECT_EQ(wait_for_end(), event("done", 1, "Installation complete!"));
    EXPECT_NE(log.text().find("Using download mirror: " + c.winner), std::string::npos);
    const auto paths = server.request_paths();
    // Only requests made since this case began count. Any /accel/ request means the prefix was
    // tried.
    const bool prefixed = std::any_of(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end(),
                                      [](const std::string& p) { return p.starts_with("/accel/"); });
    EXPECT_EQ(prefixed, c.winner == accelerated);
  }

  // With both the prefix and GitHub refusing, the install fails with the combined text and makes
  // no folder.
  server.route("/accel/" + github_url, status_route(503));
  server.route(github_url.substr(server.url().size()), status_route(503));
  EXPECT_EQ(install("1.2.9", github_url), err("All download attempts failed: HTTP Error: 503 Service Unavailable"));
  EXPECT_FALSE(fs::exists(versions() / "1.2.9"));
}

TEST_F(VersionInstall, AReleaseInstallsWithItsDependenciesFromTheRegistryByTheMachinesNpm) {
  LoopbackNpmRegistry registry(launcher.scratch("npm"));
  registry.publish("tiny-pkg", "1.0.0");
  place_own_node_copy(launcher.data(), launcher.scratch("own-node-ran"));
  change_settings(app, [&](AppConfig& config) { config.npm_registry = registry.url(); });
  const Json package = {{"name", "mossbell"}, {"version", "1.2.0"}, {"dependencies", {{"tiny-pkg", "^1.0.0"}}}};
  const std::string zip = release_zip({{"package.json", package.dump()}, {"server.js", "js"}});

  EXPECT_EQ(install("1.2.0", serve("/r/1.2.0.zip", ok_route(zip))), ok_null());
  EXPECT_EQ(wait_for_end(), event("done", 1, "Installation complete!"));
  EXPECT_EQ(read_file(versions() / "1.2.0/node_modules/tiny-pkg/index.js"), "module.exports = 'tiny';\n");
  EXPECT_TRUE(registry.asked_for("/tiny-pkg/-/tiny-pkg-1.0.0.tgz"));
  EXPECT_FALSE(fs::exists(npm_ran)) << "the own Node.js copy's npm ran, not the one on the search path";
  EXPECT_EQ(Json::parse(read_file(settings_json()))["currentVersion"], "1.2.0");
}

// Unknown versions, dot-dot, a separator, a drive-relative name and a missing absolute folder all
// answer not found, with no event and no npm run.
TEST_F(VersionInstall, DependenciesOfAMissingFolderAreRefused) {
  const std::string missing[] = {"1.12.3", "..", "a/b", "C:relative", launcher.scratch("nowhere").string()};
  for (const auto& version : missing) {
    EXPECT_EQ(install_dependencies(version), err("Version/Path " + version + " not found")) << version;
  }
  EXPECT_TRUE(app.events().empty());
  EXPECT_FALSE(fs::exists(npm_ran));
}

TEST_F(VersionInstall, DependenciesOfAVersionOrAFolderAndTheDefaultUsersVersion) {
  const fs::path elsewhere = launcher.scratch("Mine/MossBell");
  struct Case {
    const char* name;
    std::string argument;
    fs::path folder;
    std::string package_json;
    std::string current_version;
  };
  const Case cases[] = {
      {"a version name", "1.2.0", versions() / "1.2.0", R"({"version":"9.9.9"})", "1.2.0"},
      {"a folder elsewhere", elsewhere.string(), elsewhere, R"({"version":"1.10.0"})", "1.10.0"},
      {"a folder without a version text", elsewhere.string(), elsewhere, R"({"version":110})", "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.folder / "package.json", c.package_json);
    // Removing the settings and npm_ran lets each case write them afresh.
    fs::remove(settings_json());
    fs::remove(npm_ran);
    const auto before = progress().size();
    EXPECT_EQ(install_dependencies(c.argument), ok_null());
    EXPECT_EQ(wait_for_end(), event("done", 1, "Dependency installation complete!"));
    // The first event of this run starts at 0.1.
    EXPECT_EQ(progress()[before], event("installing", 0.1, "正在安装依赖，请稍候..."));
    EXPECT_EQ(recorded(npm_ran), fs::canonical(c.folder).string() + "\n");
    EXPECT_EQ(Json::parse(read_file(settings_json()))["currentVersion"], c.current_version);
  }
}

// npm's exit code 1 and its stderr end the background step with an error event in the current
// language. The command itself already answered ok.
TEST_F(VersionInstall, AFailedNpmRunEndsTheDialogWithItsText) {
  write_file(versions() / "1.2.0/package.json", "{}");
  fake_npm("echo 'npm error boom' >&2\nexit 1\n");
  struct Case {
    const char* lang;
    const char* text;
  };
  const Case cases[] = {
      {"en", "Failed to install dependencies: npm install failed: npm error boom"},
      {"zh-CN", "安装依赖失败: npm install 失败: npm error boom"},
  };
  for (const auto& c : cases) {
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    EXPECT_EQ(install_dependencies("1.2.0"), ok_null());
    EXPECT_EQ(wait_for_end(), event("error", 0, c.text)) << c.lang;
  }
  // The version installer's background step ends the same way.
  change_settings(app, [](AppConfig& config) { config.lang = "en"; });
  EXPECT_EQ(install("1.4.0", serve("/r/1.4.0.zip", ok_route(small_release()))), ok_null());
  EXPECT_EQ(wait_for_end(), event("error", 0, "Failed to install dependencies: npm install failed: npm error boom"));
  // The extracted files stay, and the default user's settings are never written after a failed npm
  // run.
  EXPECT_TRUE(fs::exists(versions() / "1.4.0/server.js")) << "the extracted version stays";
  EXPECT_FALSE(fs::exists(settings_json()));
}

// settings.json is written only when missing. In local mode it goes to the selected installation's
// data folder, and a default-user that cannot be made still ends with "done".
TEST_F(VersionInstall, TheDefaultUsersDataIsMadeOnceWhereTheDataRootIs) {
  write_file(versions() / "1.2.0/package.json", "{}");
  auto run = [this] {
    EXPECT_EQ(install_dependencies("1.2.0"), ok_null());
    EXPECT_EQ(wait_for_end(), event("done", 1, "Dependency installation complete!"));
  };
  // An existing file is never replaced, whatever version it names.
  write_file(settings_json(), R"({"currentVersion":"0.1"})");
  run();
  EXPECT_EQ(read_file(settings_json()), R"({"currentVersion":"0.1"})");

  // Local data mode: the selected installation's data folder, wherever the
  // dependencies were installed.
  const fs::path selected = launcher.scratch("Selected");
  fs::create_directories(selected);
  change_settings(app, [&](AppConfig& config) {
    config.data_mode = "local";
    config.mossbell.version = LocalBellItem{selected.string(), "2.0.0", false};
  });
  // The dependencies are installed into versions()/1.2.0, yet the settings land under the selected
  // installation, naming 1.2.0.
  run();
  EXPECT_EQ(Json::parse(read_file(selected / "data/default-user/settings.json"))["currentVersion"], "1.2.0");

  // A default-user that cannot be made still ends the dialog with "done".
  change_settings(app, [](AppConfig& config) { config.data_mode = "global"; });
  fs::remove_all(settings_json().parent_path());
  // A file stands where the default-user folder would be made.
  write_file(settings_json().parent_path(), "a file in the way");
  run();
  EXPECT_EQ(read_file(settings_json().parent_path()), "a file in the way");
}

// The expected keys are not in alphabetical order, so this Json keeps insertion order and the test
// fixes the template's order along with the chosen values.
TEST(DefaultUserData, TheWrittenSettingsKeepTheTemplatesKeysAndForm) {
  const Json settings = Json::parse(default_user_settings("1.12.3"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : settings.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"firstRun", "accountStorage", "currentVersion", "username",
                                            "max_context", "main_api", "world_info_settings",
                                            "textgenerationwebui_settings", "swipes", "horde_settings",
                                            "power_user", "extension_settings", "tags", "tag_map", "nai_settings",
                                            "kai_settings", "oai_settings", "background", "proxies",
                                            "selected_proxy"}));
  EXPECT_EQ(settings["currentVersion"], "1.12.3");
  EXPECT_EQ(settings["firstRun"], false);
  EXPECT_EQ(settings["accountStorage"], (Json{{"__migrated", "1"}, {"LNavOpened", "true"}, {"NavOpened", "true"},
                                              {"NavLockOn", "true"}, {"LNavLockOn", "true"}}));
  EXPECT_EQ(settings["username"], "User");
  EXPECT_EQ(settings["main_api"], "openai");
  EXPECT_EQ(settings["max_context"], 8192);
  // Writing changes nothing but the version: the template is in the written
  // form (four spaces, no line feed at the end) and its numbers read back.
  EXPECT_EQ(default_user_settings(""), kDefaultUserSettingsTemplate);
}
