// The launcher's own Node.js, installed from loopback mirrors.
#include "installer/tool_install_state.h"
#include "node/node_install.h"
#include "node/runtime_paths.h"
#include "platform/process.h"

#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/runtime_fixtures.h"
#include "support/temp_launcher.h"
#include "support/tool_fixtures.h"
#include "utils/download.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mbl;
using namespace mbl::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The archive name, used both for the archive's route and for its line in each checksum list.
const std::string kArchive = "node-v22.12.0-linux-x64.tar.xz";

// The five sources, each under its own path prefix of one loopback server
// (or, for a source that cannot be reached, a port nobody listens on).
struct Mirrors {
  // Sources are numbered 1 to 5, each under a "/sN" prefix of the one server. Sources 2 and 3
  // share a folder name and differ only by that prefix.
  LoopbackServer server;
  // source must be 1 to 5, since it indexes kFolders at source - 1. For example, folder(3) is
  // "/s3" + "/nodejs-release/" + "v22.12.0/".
  std::string folder(int source) const {
    static const char* const kFolders[] = {"/mirrors/node/", "/nodejs-release/", "/nodejs-release/",
                                           "/nodejs/", "/dist/"};
    return "/s" + std::to_string(source) + kFolders[source - 1] + "v22.12.0/";
  }
  // Serves the archive and a checksum list at one source.
  void serve(int source, const std::string& archive, std::string list = {}) {
    // With no list given, the checksum list holds a decoy entry and an entry built from the served
    // archive bytes, so the checksum matches. A given list is served as it is.
    server.route(folder(source) + "SHASUMS256.txt",
                 ok_route(list.empty() ? shasums({{"other.tar.gz", "x"}, {kArchive, archive}}) : list));
    server.route(folder(source) + kArchive, ok_route(archive));
  }
  // Every source points at its prefix on the server, except the one named unreachable, which gets
  // a loopback port nobody listens on.
  Json endpoints(std::optional<int> unreachable = std::nullopt) const {
    const char* keys[] = {"node_mirror_npmmirror", "node_mirror_aliyun", "node_mirror_tsinghua",
                          "node_mirror_huawei", "node_official"};
    Json out = Json::object();
    for (int i = 1; i <= 5; ++i) {
      out[keys[i - 1]] = unreachable == i ? "http://127.0.0.1:" + std::to_string(unused_loopback_port())
                                          : server.url("/s" + std::to_string(i));
    }
    return out;
  }
  // Returns the last path segment of each request under "/sN/", in order. A checksum request at
  // source 3, for example, gives "SHASUMS256.txt".
  std::vector<std::string> requested(int source) const {
    std::vector<std::string> out;
    for (const auto& p : server.request_paths())
      if (p.starts_with("/s" + std::to_string(source) + "/")) out.push_back(p.substr(p.rfind('/') + 1));
    return out;
  }
};

// Archives of this process that are still waiting in the private folder.
std::vector<std::string> leftover_archives() {
  std::vector<std::string> out;
  for (auto& name : entries_of(*private_download_dir()))
    if (name.ends_with(kArchive)) out.push_back(name);
  return out;
}

class NodeInstall : public ::testing::Test {
 protected:
  TempLauncher launcher;
  Mirrors mirrors;
  FakeApp app;

  // English gives the exact log and answer texts. use_system_node is off so that detection prefers
  // the own copy after install.
  void SetUp() override {
    change_settings(app, [](AppConfig& config) {
      config.lang = "en";
      config.use_system_node = false;
    });
  }
  // A command that gives no answer becomes a failure reading "no answer".
  Answer install() {
    auto answer = invoke_command(app, "install_nodejs", Json::object());
    return answer.value_or(Answer{false, "no answer"});
  }
  // The payloads of every "download-progress" event, in the order they were sent.
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const auto& e : app.events_named("download-progress")) out.push_back(e.payload);
    return out;
  }
  fs::path node_dir() const { return own_node_dir(launcher.data()); }
  // An earlier own copy whose node answers "v1.0.0-old".
  void place_old_install() {
    write_script(own_node_program(launcher.data()), "echo v1.0.0-old\n");
  }
  // Runs the own copy's node with -v. Gives nullopt when it cannot start or exits with failure,
  // otherwise its whole output including the line break.
  std::optional<std::string> old_install_answers() const {
    platform::Command command;
    command.program = own_node_program(launcher.data()).string();
    command.args = {"-v"};
    auto out = platform::run_and_capture(command);
    if (!out || !out->success()) return std::nullopt;
    return out->stdout_text;
  }
};

Json event(const std::string& status, double progress, const std::string& log) {
  return Json{{"status", status}, {"progress", progress}, {"log", log}};
}

// Runs a program of this machine with one argument and keeps the first output line without its
// break, or "" when it cannot run. The installed copy's versions are compared with these.
std::string machine_output(const std::string& program, const std::string& arg) {
  platform::Command command;
  command.program = machine_program(program).string();
  command.args = {arg};
  auto out = platform::run_and_capture(command);
  return out ? std::string(out->stdout_text.substr(0, out->stdout_text.find('\n'))) : "";
}

}  // namespace

// Sources 1 and 2 have nothing served, and source 2 is made unreachable as well.
TEST_F(NodeInstall, InstallsFromTheFirstSourceThatAnswersAndDetectionFindsIt) {
  const std::string archive = node_tarball();
  mirrors.serve(3, archive);
  mirrors.serve(4, archive);
  mirrors.serve(5, archive);
  EndpointOverride endpoints(mirrors.endpoints(/*unreachable=*/2));
  LogCapture log;

  EXPECT_EQ(install(), (Answer{true, "null"}));

  // Source 1 refused, source 2 could not be reached, source 3 served its
  // checksum list and then the archive; the later ones were never asked.
  EXPECT_EQ(mirrors.requested(1), std::vector<std::string>{"SHASUMS256.txt"});
  // Source 1 was asked only for the checksum list, so a refused list ends a source before its
  // archive is requested. At source 3 the list came before the archive.
  EXPECT_EQ(mirrors.requested(3), (std::vector<std::string>{"SHASUMS256.txt", kArchive}));
  EXPECT_TRUE(mirrors.requested(4).empty());
  EXPECT_TRUE(mirrors.requested(5).empty());
  const auto text = log.text();
  for (const char* line : {"Trying npmmirror for Node.js...", "npmmirror 返回状态: 404 Not Found",
                           "Trying Aliyun mirror for Node.js...", "阿里云镜像下载失败: ",
                           "Tsinghua mirror available, downloading", "Using download mirror: "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The total in the start line equals the archive's byte count.
  EXPECT_NE(text.find(fmt::format("Node.js download started, total size: {} bytes", archive.size())),
            std::string::npos);

  // The events: start, transfer, extraction, done; every progress a fraction.
  const auto events = progress();
  // At least a start event, one transfer event, the extraction start and the done event.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), event("downloading", 0, "Starting Node.js download: " + kArchive));
  EXPECT_EQ(events.back(), event("done", 1, "Node.js installation complete"));
  const auto extracting = std::find(events.begin(), events.end(),
                                    event("extracting", 0, "Download complete, extracting..."));
  ASSERT_NE(extracting, events.end());
  // The last transfer event reports full progress, with both sizes in MB to two decimals at
  // 1048576 bytes each. A 3145728-byte archive would read "3.00 MB / 3.00 MB".
  EXPECT_EQ(*(extracting - 1), event("downloading", 1, fmt::format("Downloaded: {:.2f} MB / {:.2f} MB",
                                                                   archive.size() / 1048576.0,
                                                                   archive.size() / 1048576.0)));
  // n counts the archive's entries. Every event between extraction start and done must be an
  // extraction event with progress in [0, 1).
  const std::size_t n = node_tarball_entries();
  std::vector<std::string> extraction_texts;
  for (auto it = extracting + 1; it != events.end() - 1; ++it) {
    EXPECT_EQ((*it)["status"], "extracting");
    EXPECT_GE((*it)["progress"].get<double>(), 0.0);
    EXPECT_LT((*it)["progress"].get<double>(), 1.0);
    extraction_texts.push_back((*it)["log"]);
  }
  // The top folder (entry 0) is no part of the runtime and not reported.
  EXPECT_EQ(extraction_texts, (std::vector<std::string>{fmt::format("Extracting: 51/{} files...", n),
                                                         fmt::format("Extracting: {}/{} files...", n, n)}));

  // What is in place, and nothing else beside it.
  const auto node = own_node_program(launcher.data());
  // The program keeps its owner execute bit, and npm is a relative link into the own copy's lib
  // folder, so it works wherever the folder lies. The data folder holds only the settings file and
  // the new copy.
  EXPECT_EQ(fs::status(node).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(fs::read_symlink(node_dir() / "bin/npm"), "../lib/node_modules/npm/bin/npm-cli.js");
  EXPECT_EQ(entries_of(launcher.data()), (std::vector<std::string>{"config.json", "node"}));
  EXPECT_TRUE(leftover_archives().empty());

  // Detection reports the new copy as the launcher's own, and its npm.
  const Json nodejs = Json::parse(invoke_command(app, "check_nodejs", Json::object())->json);
  // The version reported is whatever the machine's node prints, and the path is the own copy's
  // program.
  EXPECT_EQ(nodejs, (Json{{"version", machine_output("node", "-v")}, {"path", node.string()}, {"source", "local"}}));
  const Json npm = Json::parse(invoke_command(app, "check_npm", Json::object())->json);
  EXPECT_EQ(npm["source"], "local");
  EXPECT_EQ(npm["version"], machine_output("npm", "-v"));
}

// Each row gives a language and the failure text the install answers in it.
TEST_F(NodeInstall, EverySourceRefusingAnswersTheNetworkFailure) {
  struct Case {
    const char* lang;
    const char* answer;
  };
  const Case cases[] = {
      {"en", "Network connection failed. Unable to download Node.js. Please check your network settings and try again."},
      {"zh-CN", "网络连接失败，无法下载 Node.js。请检查网络设置或稍后重试。"},
  };
  // No source has routes here, so all five answer 404.
  EndpointOverride endpoints(mirrors.endpoints());
  for (const auto& c : cases) {
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    LogCapture log;
    // The answer is the text as a JSON string, so dump adds the quotes and escapes.
    EXPECT_EQ(install(), (Answer{false, Json(c.answer).dump()})) << c.lang;
    const auto text = log.text();
    std::size_t refusals = 0;
    // Counts each occurrence by searching again from one past the last hit. One refusal per source
    // gives five.
    for (auto at = text.find("返回状态: 404 Not Found"); at != std::string::npos;
         at = text.find("返回状态: 404 Not Found", at + 1))
      ++refusals;
    EXPECT_EQ(refusals, 5u) << c.lang;
    // The fifth source is logged as a direct connection to the server's host and port.
    EXPECT_NE(text.find("直连 127.0.0.1:" + std::to_string(mirrors.server.port()) + " 返回状态: 404 Not Found"),
              std::string::npos);
    if (std::string_view(c.lang) == "zh-CN") {
      for (const char* line : {"尝试从 npmmirror 下载 Node.js...", "npmmirror 返回状态: 404 Not Found",
                               "尝试从阿里云镜像下载 Node.js...", "阿里云镜像返回状态: 404 Not Found",
                               "清华镜像返回状态: 404 Not Found", "华为镜像返回状态: 404 Not Found",
                               "尝试直连 127.0.0.1:"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The last event is still a download event, because nothing got as far as extraction.
    EXPECT_EQ(progress().back()["status"], "downloading");
    EXPECT_FALSE(fs::exists(node_dir()));
    EXPECT_TRUE(leftover_archives().empty());
  }
}

// Each row gives the archive served at source 1 and its checksum list (empty: built from the
// archive). It also gives part of the expected answer and whether the archive was fetched at all.
TEST_F(NodeInstall, WhatCannotBeVerifiedOrRunLeavesTheOldCopyWorking) {
  struct Case {
    const char* name;
    std::string archive;
    std::string list;  // empty: the archive's own checksum
    std::string answer_part;
    bool archive_requested;
  };
  const std::string good = node_tarball();
  // A missing checksum line ends the attempt before the archive is fetched. A mismatch, a body
  // that is no tarball and a new node that exits with 3 are found only after fetching.
  const Case cases[] = {
      {"no checksum line for the archive", good, shasums({{"node-v22.12.0-win-x64.zip", good}}),
       "lists no SHA-256 checksum for " + kArchive, false},
      {"checksum does not match", good, shasums({{kArchive, good + "x"}}),
       "does not match its SHA-256 checksum", true},
      {"archive is no tarball", "not an archive at all", {}, "cannot open archive", true},
      {"new node does not run", node_tarball({.node_exit = 3}), {},
       "The downloaded Node.js does not run: exit code Some(3)", true},
  };
  EndpointOverride endpoints(mirrors.endpoints());
  for (const auto& c : cases) {
    place_old_install();
    mirrors.server.route(mirrors.folder(1) + "SHASUMS256.txt", status_route(404));
    // Counting requests beforehand lets the check below see only this row's requests.
    const auto before = mirrors.server.request_paths().size();
    mirrors.serve(1, c.archive, c.list);
    const auto answer = install();
    EXPECT_FALSE(answer.ok) << c.name;
    // The answer carries source 1's specific failure, not the generic network-failure text of the
    // all-refusing test, though sources 2 to 5 have nothing served either.
    EXPECT_NE(answer.json.find(c.answer_part), std::string::npos) << c.name << ": " << answer.json;
    // The old copy still runs, the data folder has no new entries and no archive is left.
    EXPECT_EQ(old_install_answers(), "v1.0.0-old\n") << c.name;
    EXPECT_EQ(entries_of(launcher.data()), (std::vector<std::string>{"config.json", "node"})) << c.name;
    EXPECT_TRUE(leftover_archives().empty()) << c.name;
    const auto paths = mirrors.server.request_paths();
    const bool asked = std::any_of(paths.begin() + before, paths.end(),
                                   [](const std::string& p) { return p.ends_with(kArchive); });
    EXPECT_EQ(asked, c.archive_requested) << c.name;
    EXPECT_NE(progress().back()["status"], "done") << c.name;
  }
}

// Each row gives what source 1 serves, the requests it then sees and the log line of its failure.
// Source 2 always serves a good copy.
TEST_F(NodeInstall, ASourceFailingItsChecksumGivesWayToTheNextSource) {
  struct Case {
    const char* name;
    std::string archive;  // at the first source
    std::string list;
    std::vector<std::string> first_requests;
    std::string failure_line;
  };
  const std::string good = node_tarball();
  const Case cases[] = {
      {"archive does not match", good + "x", shasums({{kArchive, good}}), {"SHASUMS256.txt", kArchive},
       "npmmirror 下载失败: Integrity check failed: the downloaded " + kArchive +
           " does not match its SHA-256 checksum. Nothing was installed."},
      {"no checksum line for the archive", good, shasums({{"node-v22.12.0-win-x64.zip", good}}), {"SHASUMS256.txt"},
       "npmmirror 下载失败: Integrity check failed: " + mirrors.server.url("/s1/mirrors/node/v22.12.0/SHASUMS256.txt") +
           " lists no SHA-256 checksum for " + kArchive + ". Nothing was installed."},
  };
  mirrors.serve(2, good);
  EndpointOverride endpoints(mirrors.endpoints());
  for (const auto& c : cases) {
    place_old_install();
    mirrors.serve(1, c.archive, c.list);
    // Requests of earlier rows are skipped by counting source 1's requests first.
    const auto before = mirrors.requested(1).size();
    LogCapture log;
    EXPECT_EQ(install(), (Answer{true, "null"})) << c.name;
    const auto first = mirrors.requested(1);
    EXPECT_EQ(std::vector<std::string>(first.begin() + static_cast<std::ptrdiff_t>(before), first.end()),
              c.first_requests)
        << c.name;
    const auto text = log.text();
    // The line names the failing source and, for a missing checksum line, the full URL of the
    // list.
    EXPECT_NE(text.find(c.failure_line), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find("Aliyun mirror available, downloading"), std::string::npos) << c.name;
    // The node now answers like the machine's node. old_install_answers keeps the line break and
    // machine_output drops it, hence the "\n".
    EXPECT_EQ(old_install_answers(), machine_output("node", "-v") + "\n") << c.name;
    EXPECT_EQ(progress().back(), event("done", 1, "Node.js installation complete")) << c.name;
    EXPECT_EQ(entries_of(launcher.data()), (std::vector<std::string>{"config.json", "node"})) << c.name;
    EXPECT_TRUE(leftover_archives().empty()) << c.name;
  }
}

TEST_F(NodeInstall, TheCancelCommandRaisesTheToolInstallFlag) {
  // The flag lives in the app's ToolInstallState service, which the cancel command and the install
  // share.
  auto& flag = app.services().get<ToolInstallState>().cancelled;
  ASSERT_FALSE(flag.load());
  for (int i = 0; i < 2; ++i) {
    // Cancelling twice succeeds both times and leaves the flag raised.
    EXPECT_EQ(invoke_command(app, "cancel_git_node_install", Json::object()), (Answer{true, "null"}));
    EXPECT_TRUE(flag.load());
  }
}

TEST_F(NodeInstall, CancelWhileDataFlowsLeavesNothingBehind) {
  struct Case {
    const char* name;
    Route route;
  };
  // 4u << 20 is 4194304 bytes. At 64 KiB every 30ms, the slow route needs 64 pieces, about 1.9s,
  // so a cancel 300ms in lands mid-transfer. The stalled route sends 256 KiB and then nothing
  // more.
  std::string big(4u << 20, 'n');
  Route slow = ok_route(big);
  slow.piece_size = 64 * 1024;
  slow.piece_delay = 30ms;
  Route stalled = ok_route(big);
  stalled.cut = Route::Cut::stall;
  stalled.cut_after = 256 * 1024;
  const Case cases[] = {{"slow transfer", slow}, {"stalled transfer", stalled}};
  EndpointOverride endpoints(mirrors.endpoints());
  for (const auto& c : cases) {
    place_old_install();
    const auto before = mirrors.server.request_paths().size();
    mirrors.serve(1, big);
    // serve first builds the checksum list from the same bytes. The archive route is then swapped
    // for the slow or stalled one carrying that body.
    mirrors.server.route(mirrors.folder(1) + kArchive, c.route);
    // Raised a little after the archive was asked for, while its bytes
    // flow or, once stalled, do not.
    std::jthread canceller([this, before](std::stop_token stop) {
      // Looks only at requests after this row's count, so an archive request from an earlier row
      // does not start the timer.
      auto asked = [this, before] {
        const auto paths = mirrors.server.request_paths();
        return std::any_of(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end(),
                           [](const std::string& p) { return p.ends_with(kArchive); });
      };
      while (!stop.stop_requested() && !asked()) std::this_thread::sleep_for(5ms);
      // Polled every 5ms until the archive is requested, then the flag goes up 300ms later.
      std::this_thread::sleep_for(300ms);
      app.services().get<ToolInstallState>().cancelled = true;
    });
    EXPECT_EQ(install(), (Answer{false, "\"Download cancelled\""})) << c.name;
    // Stops a canceller still polling. The thread is joined when it goes out of scope at the end
    // of the row.
    canceller.request_stop();
    // The last event reports the cancel with progress 0. The old copy, the data folder and the
    // private folder are as before.
    EXPECT_EQ(progress().back(), event("cancelled", 0, "Download cancelled")) << c.name;
    EXPECT_EQ(old_install_answers(), "v1.0.0-old\n") << c.name;
    EXPECT_EQ(entries_of(launcher.data()), (std::vector<std::string>{"config.json", "node"})) << c.name;
    EXPECT_TRUE(leftover_archives().empty()) << c.name;
  }
  // The next install clears the flag again before it starts.
  mirrors.serve(1, node_tarball());
  EXPECT_EQ(install(), (Answer{true, "null"}));
}

TEST_F(NodeInstall, ABrokenTransferFailsWithTheClientsText) {
  // A 1 MiB body is cut off after 100 KiB. The checksum list is built from "unused", and the
  // failure text checked is the HTTP client's transfer error.
  Route aborted = ok_route(std::string(1u << 20, 'a'));
  aborted.cut = Route::Cut::abort;
  aborted.cut_after = 100 * 1024;
  mirrors.serve(1, "unused");
  mirrors.server.route(mirrors.folder(1) + kArchive, aborted);
  EndpointOverride endpoints(mirrors.endpoints());
  const auto answer = install();
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.json.find("request or response body error"), std::string::npos) << answer.json;
  // No old copy is placed here, so no node folder may appear at all.
  EXPECT_FALSE(fs::exists(node_dir()));
  EXPECT_TRUE(leftover_archives().empty());
}

TEST_F(NodeInstall, OnlyProcessesOfTheReplacedFolderAreStopped) {
  // A real program running from the old copy, and the same program elsewhere.
  const fs::path inside = node_dir() / "bin/sleeper";
  // Copies of the machine's sleep program go into the old copy's bin folder and into a scratch
  // folder.
  const fs::path outside = launcher.scratch("elsewhere/sleeper");
  for (const auto& p : {inside, outside}) {
    fs::create_directories(p.parent_path());
    fs::copy_file(machine_program("sleep"), p);
  }
  place_old_install();
  auto start = [](const fs::path& program) {
    platform::Command command;
    command.program = program.string();
    // Both run for 60 seconds, so they outlive the install unless stopped.
    command.args = {"60"};
    auto child = platform::spawn(command);
    EXPECT_TRUE(child);
    return std::move(*child);
  };
  auto in_old = start(inside);
  auto elsewhere = start(outside);
  mirrors.serve(1, node_tarball());
  EndpointOverride endpoints(mirrors.endpoints());

  EXPECT_EQ(install(), (Answer{true, "null"}));
  // Only the process started from inside the replaced folder was stopped.
  EXPECT_FALSE(process_running(in_old->pid()));
  EXPECT_TRUE(process_running(elsewhere->pid()));
  // The survivor is killed, and both children are waited for.
  elsewhere->kill();
  elsewhere->wait();
  in_old->wait();
}

TEST_F(NodeInstall, ASourceRedirectingOutsideHttpCountsAsFailed) {
  // The redirect leaves HTTP for a file URL. Source 1 counts as failed, and the install goes on to
  // source 2.
  mirrors.server.route(mirrors.folder(1) + "SHASUMS256.txt", redirect_route("file:///etc/passwd"));
  mirrors.serve(2, node_tarball());
  EndpointOverride endpoints(mirrors.endpoints());
  LogCapture log;
  EXPECT_EQ(install(), (Answer{true, "null"}));
  const auto text = log.text();
  EXPECT_NE(text.find("npmmirror 下载失败: error following redirect"), std::string::npos) << text;
  EXPECT_NE(text.find("Aliyun mirror available, downloading"), std::string::npos);
}
