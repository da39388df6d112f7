// The GitHub access and download-speed tests against a loopback GitHub:
// its hosts, an accelerator prefix in front of them, and a repository that
// Git reads over plain HTTP.
#include "git/resolve_git.h"
#include "network/github_access.h"
#include "network/speed_test.h"
#include "utils/download.h"

#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/fake_program.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/parsed_json.h"
#include "support/temp_launcher.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <unistd.h>

using namespace mbl;
using namespace mbl::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Paths on the loopback server that stand for GitHub's raw file, repository, homepage, releases
// API and the release archive used for the speed sample.
const std::string kRaw = "/raw/MossBell/MossBell/release/start.sh";
const std::string kRepo = "/web/MossBell/MossBell";
const std::string kHome = "/home";
const std::string kApi = "/api/repos/MossBell/MossBell/releases";
const std::string kArchive =
    "/web/qx27hq/mossBell-launcher/releases/download/v0.1.5/MossBell.Launcher.GUI_x64.app.tar.gz";

// GitHub's four hosts as paths of one loopback server, and an accelerator
// at /accel/ that serves "/accel/<full address>".
struct LoopbackGithub {
  // One server stands for all of GitHub and for the accelerator; requests are told apart only by
  // their paths.
  LoopbackServer server;
  // Each GitHub host points at a path of the server. Because the raw host is url("/raw") and kRaw
  // starts with "/raw", the raw file checked is exactly server.url(kRaw).
  Json endpoints() const {
    return Json{{"github_raw", server.url("/raw")},
                {"github_web", server.url("/web")},
                {"github_home", server.url(kHome)},
                {"mossbell_releases", server.url(kApi)}};
  }
  std::string prefix() const { return server.url("/accel/"); }
  // The path at which the accelerator serves `path` of GitHub.
  std::string accelerated(const std::string& path) const { return "/accel/" + server.url(path); }
  // Every direct check succeeds, and the archive is 1000 bytes for the speed sample.
  void serve_everything() {
    for (const auto& path : {kRaw, kRepo, kHome, kApi}) server.route(path, ok_route("ok"));
    server.route(kArchive, ok_route(std::string(1000, 'x')));
  }
  // Counts the requests for exactly this path, repeats included, so a retried check shows as 2.
  int requests_to(const std::string& path) const {
    int n = 0;
    for (const auto& p : server.request_paths()) n += p == path;
    return n;
  }
};

// Sample files of this process waiting in the private folder. Earlier
// tests of the process may have left theirs when their runtime stopped
// before the removal, so a test compares with what it found at its start.
std::set<std::string> sample_files() {
  // Keeps the names that contain "spd_" and end in "_<pid>.tmp", so the samples of other processes
  // are left out. A directory error ends the scan quietly with what was found so far.
  std::set<std::string> out;
  std::error_code ec;
  const auto pid = "_" + std::to_string(::getpid()) + ".tmp";
  for (fs::directory_iterator it(*private_download_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.find("spd_") != std::string::npos && name.ends_with(pid)) out.insert(name);
  }
  return out;
}

std::string git_output(const std::vector<std::string>& args, const fs::path& cwd) {
  // Runs the machine's git with a fixed identity and no global config, so commits work on any
  // machine and user settings cannot change the repository. A failing run fails the test and
  // yields empty output.
  platform::Command command;
  command.program = machine_program("git").string();
  command.args = args;
  command.cwd = cwd;
  command.env = {{"GIT_AUTHOR_NAME", "t"}, {"GIT_AUTHOR_EMAIL", "t@t"}, {"GIT_COMMITTER_NAME", "t"},
                 {"GIT_COMMITTER_EMAIL", "t@t"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
  auto out = platform::run_and_capture(command);
  EXPECT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error());
  return out ? out->stdout_text : "";
}

// A bare repository with one commit, prepared for plain HTTP, each of its
// files served at `base` + its path.
void serve_repository(LoopbackServer& server, const fs::path& scratch, const std::string& base) {
  // Builds a work tree on branch "release" with one commit of start.sh, then clones it bare.
  // update-server-info writes the info files that Git's plain HTTP transport reads to find refs
  // and packs.
  fs::create_directories(scratch / "work");
  git_output({"init", "-q", "-b", "release"}, scratch / "work");
  write_file(scratch / "work/start.sh", "node server.js\n");
  git_output({"add", "start.sh"}, scratch / "work");
  git_output({"commit", "-q", "-m", "first"}, scratch / "work");
  git_output({"clone", "-q", "--bare", "work", "repo.git"}, scratch);
  git_output({"update-server-info"}, scratch / "repo.git");
  // Every regular file of the bare repository is routed under base at its relative path, so the
  // server mirrors the repository file by file.
  for (const auto& entry : fs::recursive_directory_iterator(scratch / "repo.git")) {
    if (!entry.is_regular_file()) continue;
    server.route(base + "/" + fs::relative(entry.path(), scratch / "repo.git").generic_string(),
                 ok_route(read_file(entry.path())));
  }
}

class GithubTest : public ::testing::Test {
 protected:
  TempLauncher launcher;
  FakeApp app;
  LoopbackGithub github;
  // Taken when the fixture is built, so new_samples counts only the files made during this test.
  const std::set<std::string> samples_before = sample_files();

  // Sample files made since the test began.
  std::vector<std::string> new_samples() const {
    std::vector<std::string> out;
    for (const auto& name : sample_files())
      if (!samples_before.contains(name)) out.push_back(name);
    return out;
  }

  // Runs test_github_multi on the app's runtime with port 0. A failed task fails the test and
  // gives an empty array, so the later lookups fail instead of reading an error.
  Json run_multi(const std::string& mode, const std::string& host, bool include_api,
                 GithubTestLimits limits = {}) {
    auto answer = run_task(app.runtime(), test_github_multi(app, mode, host, 0, include_api, limits));
    if (!answer) {
      ADD_FAILURE() << answer.error();
      return Json::array();
    }
    return *answer;
  }
  static std::vector<std::string> keys(const Json& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r["key"]);
    return out;
  }
  // A missing key fails the test and returns a shared null value.
  static const Json& result(const Json& results, const std::string& key) {
    for (const auto& r : results)
      if (r["key"] == key) return r;
    static const Json none;
    ADD_FAILURE() << "no result " << key;
    return none;
  }
};

// In direct mode, the checks run as raw, repo, homepage, then speed. The API check is inserted
// before speed only when include_api is set.
TEST_F(GithubTest, DirectModeChecksInOrderAndTheApiOnlyWhenAsked) {
  github.serve_everything();
  EndpointOverride endpoints(github.endpoints());
  const auto four = run_multi("none", "", false);
  EXPECT_EQ(keys(four), (std::vector<std::string>{"raw", "repo", "homepage", "speed"}));
  const auto five = run_multi("none", "", true);
  EXPECT_EQ(keys(five), (std::vector<std::string>{"raw", "repo", "homepage", "api", "speed"}));
  for (const auto& r : five) EXPECT_TRUE(r["success"]) << r.dump();
  EXPECT_EQ(result(five, "raw")["url"], github.server.url(kRaw));
  EXPECT_EQ(result(five, "api")["name"], "API 访问");
  // The speed result's warning ends with the measured rate in " MB/s".
  EXPECT_TRUE(result(five, "speed")["warning"].get<std::string>().ends_with(" MB/s"));

  // Each check sends its own Accept header, and the homepage check also sends a browser-like
  // User-Agent. For each path, the first request that carries the header is read.
  const auto requests = github.server.requests();
  auto header_of = [&](const std::string& path, const std::string& name) -> std::string {
    for (const auto& r : requests)
      if (r.path == path && r.headers.contains(name)) return r.headers.at(name);
    return "";
  };
  EXPECT_EQ(header_of(kApi, "Accept"), "application/json");
  EXPECT_EQ(header_of(kRaw, "Accept"), "application/vnd.github.v3+json");
  EXPECT_EQ(header_of(kHome, "Accept"), "*/*");
  EXPECT_TRUE(header_of(kHome, "User-Agent").starts_with("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
}

// In "system" mode, a 503 is retried once after 500 ms, hence the time bound and the two requests,
// and the check still fails. A 302 is followed, and the 404 it leads to fails the check without a
// retry.
TEST_F(GithubTest, DirectModeSystemTriesA503AgainOnce) {
  github.serve_everything();
  github.server.route(kRaw, status_route(503));
  github.server.route(kRepo, redirect_route(github.server.url("/moved"), 302));
  github.server.route("/moved", status_route(404));
  EndpointOverride endpoints(github.endpoints());
  LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  const auto results = run_multi("system", "", false);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ(github.requests_to(kRaw), 2);
  // The failed raw result has null latency, error and warning; the failure shows only in success.
  EXPECT_EQ(result(results, "raw"), parsed(R"({"key":"raw","name":"文件访问","url":")" +
                                           github.server.url(kRaw) +
                                           R"(","success":false,"latency":null,"error":null,"warning":null})"));
  const auto text = log.text();
  EXPECT_NE(text.find("直连测试 [文件访问] 收到 503，500ms 后重试..."), std::string::npos) << text;
  EXPECT_NE(text.find("直连测试 [文件访问] HTTP 错误: 503"), std::string::npos);
  EXPECT_FALSE(result(results, "repo")["success"]) << "a followed redirect counts by its final answer";
  EXPECT_EQ(github.requests_to(kRepo), 1) << "a 404 is not tried again";
}

// The archive arrives in 64 KiB pieces every 200 ms, so 1 MiB takes 16 pieces or about 3.2 s. The
// 1 s request limit therefore ends the sample first.
TEST_F(GithubTest, DirectModeSpeedCheckIsHeldToTheRequestLimit) {
  github.serve_everything();
  Route slow = ok_route(std::string(1u << 20, 'x'));
  slow.piece_size = 64u << 10;
  slow.piece_delay = 200ms;
  github.server.route(kArchive, slow);
  EndpointOverride endpoints(github.endpoints());
  GithubTestLimits limits;
  limits.request = 1s;
  const auto results = run_multi("none", "", false, limits);
  github.server.release();
  EXPECT_FALSE(result(results, "speed")["success"]);
  EXPECT_TRUE(result(results, "speed")["latency"].is_null());
  EXPECT_TRUE(new_samples().empty()) << "a failed sample leaves no file";
}

// The routes are the accelerated paths; the repository is read through git at the prefix plus the
// repository address.
TEST_F(GithubTest, AcceleratedModeRunsEveryCheckThroughThePrefixWithGit) {
  github.serve_everything();
  for (const auto& path : {kRaw, kHome, kApi}) github.server.route(github.accelerated(path), ok_route("ok"));
  github.server.route(github.accelerated(kArchive), ok_route(std::string(2u << 20, 'x')));
  serve_repository(github.server, launcher.scratch("repo"), github.accelerated(kRepo));
  EndpointOverride endpoints(github.endpoints());

  // The prefix with one slash, with extra slashes and with no slash must all reach the same
  // accelerated paths, so it is brought to end in exactly one slash.
  for (const auto& prefix : {github.prefix(), github.prefix() + "//", github.prefix().substr(0, github.prefix().size() - 1)}) {
    const auto results = run_multi("accelerate", prefix, /*include_api=*/false);
    // In accelerated mode, the order is raw, homepage, repo, api, speed, and the API is checked
    // even with include_api false.
    EXPECT_EQ(keys(results), (std::vector<std::string>{"raw", "homepage", "repo", "api", "speed"})) << prefix;
    EXPECT_EQ(result(results, "repo")["url"], github.server.url(github.accelerated(kRepo))) << prefix;
    for (const auto& r : results) {
      if (r["key"] == "speed") continue;  // its verdict depends on this machine's speed
      EXPECT_TRUE(r["success"]) << r.dump();
      EXPECT_TRUE(r["latency"].is_number()) << r.dump();
    }
    EXPECT_TRUE(result(results, "speed")["warning"].get<std::string>().starts_with("速度"));
  }
  // No request reached the direct raw path, so every check went through the prefix.
  EXPECT_EQ(github.requests_to(kRaw), 0) << "nothing went to GitHub itself";
}

// 403 and 404 count as success with a warning naming the status. A 500 or 502 whose body says
// invalid input, in either letter case or as the Chinese phrase, counts with a warning that gives
// no status. Other 500s and redirects fail, and 200 passes with no warning.
TEST_F(GithubTest, AcceleratorAnswersThatStillCount) {
  const std::vector<std::tuple<int, std::string, bool, std::optional<std::string>>> cases = {
      {200, "", true, std::nullopt},
      {403, "", true, "加速地址可用，但该资源无法加速 (403)"},
      {404, "Not Found", true, "加速地址可用，但该资源无法加速 (404)"},
      {500, "Error: INVALID Input for this prefix", true, "加速地址可用，但该资源无法加速"},
      {502, "无效输入", true, "加速地址可用，但该资源无法加速"},
      {500, "internal error", false, std::nullopt},
      {301, "", false, std::nullopt},
  };
  for (const auto& [status, body, ok, warning] : cases) {
    const auto [got_ok, got_warning] = classify_accelerated_status(status, body);
    EXPECT_EQ(got_ok, ok) << status << " " << body;
    EXPECT_EQ(got_warning, warning) << status << " " << body;
  }

  // Through the command: 404 for the raw file, 500 "invalid input" for the API.
  github.server.route(github.accelerated(kRaw), status_route(404));
  github.server.route(github.accelerated(kApi), status_route(500, "invalid input"));
  // The homepage's 500 with an unrelated body is expected to fail the check.
  github.server.route(github.accelerated(kHome), status_route(500, "boom"));
  EndpointOverride endpoints(github.endpoints());
  const auto results = run_multi("accelerate", github.prefix(), true);
  EXPECT_TRUE(result(results, "raw")["success"]);
  EXPECT_TRUE(result(results, "raw")["latency"].is_number());
  EXPECT_EQ(result(results, "raw")["warning"], "加速地址可用，但该资源无法加速 (404)");
  EXPECT_EQ(result(results, "api")["warning"], "加速地址可用，但该资源无法加速");
  EXPECT_FALSE(result(results, "homepage")["success"]);
  // No repository there: Git's own error text is the result's error.
  const auto& repo = result(results, "repo");
  // The prefix serves no repository files, so git fails and its own message becomes the result's
  // error.
  EXPECT_FALSE(repo["success"]);
  EXPECT_TRUE(repo["error"].get<std::string>().starts_with("git exited with error: ")) << repo.dump();
  // The archive has no accelerated route, so the speed sample gets a 404.
  EXPECT_FALSE(result(results, "speed")["success"]) << "404 for the archive";
}

// Below 1 MB/s the remark is "速度太慢". From 1 up to 4 it is "速度正常", from 4 up to 10 "速度很快", and from
// 10 "速度极快". The number is printed with two decimals, so 9.999 shows as 10.00 yet stays in the
// lower bucket.
TEST_F(GithubTest, AcceleratedSpeedVerdicts) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.5, "速度太慢 (0.50 MB/s)"}, {1.0, "速度正常 (1.00 MB/s)"}, {2.75, "速度正常 (2.75 MB/s)"},
      {4.0, "速度很快 (4.00 MB/s)"}, {9.999, "速度很快 (10.00 MB/s)"}, {10.0, "速度极快 (10.00 MB/s)"},
  };
  for (const auto& [speed, remark] : cases) EXPECT_EQ(accelerated_speed_remark(speed), remark) << speed;

  // A line of about half a MiB per second: passed as a check, failed as a verdict.
  Route slow = ok_route(std::string(768u << 10, 'x'));
  slow.piece_size = 64u << 10;
  slow.piece_delay = 125ms;
  github.server.route(github.accelerated(kArchive), slow);
  EndpointOverride endpoints(github.endpoints());
  const auto speed = result(run_multi("accelerate", github.prefix(), false), "speed");
  EXPECT_FALSE(speed["success"]) << speed.dump();
  EXPECT_TRUE(speed["latency"].is_number());
  EXPECT_TRUE(speed["warning"].get<std::string>().starts_with("速度太慢 (")) << speed.dump();
}

TEST_F(GithubTest, AcceleratedModeRefusesWhatCannotRun) {
  EndpointOverride endpoints(github.endpoints());
  // An empty prefix, a non-HTTP scheme, text that could pass as git options and an address with a
  // space are each refused by name before any request is made.
  for (const char* prefix : {"", "ftp://mirror.example/", "-c core.sshCommand=x", "http://a b/"}) {
    auto answer = run_task(app.runtime(), test_github_multi(app, "accelerate", prefix, 0, false));
    ASSERT_FALSE(answer) << prefix;
    EXPECT_EQ(answer.error(), std::string("Invalid accelerator prefix: ") + prefix);
  }
  // With PATH set to an empty folder, git cannot be found and the command answers "Git not found".
  // No request reached the server in either part of the test.
  ScopedEnv path("PATH", launcher.scratch("empty-path").string());
  const auto answer = invoke_command(app, "test_github_multi",
                                     Json{{"mode", "accelerate"}, {"host", github.prefix()}, {"port", 0},
                                          {"includeApi", false}});
  EXPECT_EQ(answer, (Answer{false, R"("Git not found")"}));
  EXPECT_TRUE(github.server.request_paths().empty());
}

TEST_F(GithubTest, AGitThatHangsIsEndedAtItsLimit) {
  // Turns off the system git and writes a script that sleeps 60 s at the local git path. The
  // repository check's git then hangs until the 1 s git limit ends it, and the result's error
  // names that limit.
  change_settings(app, [](AppConfig& config) { config.use_system_git = false; });
  write_script(local_git_path(), "sleep 60\n");
  EndpointOverride endpoints(github.endpoints());
  GithubTestLimits limits;
  limits.git = 1s;
  LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  const auto repo = result(run_multi("accelerate", github.prefix(), false, limits), "repo");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_FALSE(repo["success"]);
  EXPECT_NE(repo["error"].get<std::string>().find("did not end within 1 s"), std::string::npos) << repo.dump();
  EXPECT_NE(log.text().find("Github 加速测试 [仓库访问] 异常: "), std::string::npos);
}

// ---- the download-speed command ----

TEST_F(GithubTest, SpeedTestDirectOrThroughAPrefix) {
  // Direct mode ignores the host and fetches the archive itself. Accelerated mode fetches it
  // through the prefix, with any trailing slashes collapsed. Each run must cost exactly one
  // request to the expected path.
  github.serve_everything();
  github.server.route(github.accelerated(kArchive), ok_route(std::string(1000, 'y')));
  EndpointOverride endpoints(github.endpoints());
  for (const auto& [mode, host, path] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"none", "ignored-host", kArchive},
           {"accelerate", github.prefix(), github.accelerated(kArchive)},
           {"accelerate", github.prefix() + "///", github.accelerated(kArchive)}}) {
    const auto before = github.requests_to(path);
    const auto answer = invoke_command(app, "test_download_speed", Json{{"mode", mode}, {"host", host}});
    ASSERT_TRUE(answer && answer->ok) << mode << ": " << (answer ? answer->json : "no answer");
    const auto json = parsed(answer->json);
    EXPECT_EQ(json["downloaded_bytes"], 1000) << mode;
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_GT(json["speed_mbps"].get<double>(), 0.0);
    // The speed is 1000 bytes in MiB over the elapsed time counted as at least 1 ms, so it cannot
    // exceed about 0.954 MB/s.
    EXPECT_LE(json["speed_mbps"].get<double>(), 1000.0 / 1048576.0 / 0.001 + 1e-9) << "at least 1 ms";
    EXPECT_EQ(github.requests_to(path), before + 1) << mode << " " << host;
  }
  // A sample file stays after a successful run, and 2.5 s later it is gone.
  EXPECT_FALSE(new_samples().empty()) << "kept for a little while";
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(new_samples().empty()) << "then removed";
}

// A 404 answers "HTTP 404", an empty body answers that no data was received, and a connection cut
// after 50000 of 100000 bytes answers a read error.
TEST_F(GithubTest, SpeedTestFailures) {
  github.server.route(kArchive, status_route(404));
  EndpointOverride endpoints(github.endpoints());
  EXPECT_EQ(invoke_command(app, "test_download_speed", Json{{"mode", "none"}, {"host", ""}}),
            (Answer{false, R"("HTTP 404")"}));
  github.server.route(kArchive, ok_route(""));
  EXPECT_EQ(invoke_command(app, "test_download_speed", Json{{"mode", "none"}, {"host", ""}}),
            (Answer{false, R"("下载失败：未接收到任何数据")"}));
  Route cut = ok_route(std::string(100000, 'x'));
  cut.cut = Route::Cut::abort;
  cut.cut_after = 50000;
  github.server.route(kArchive, cut);
  const auto broken = invoke_command(app, "test_download_speed", Json{{"mode", "none"}, {"host", ""}});
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->json.starts_with("\"读取数据失败: ")) << broken->json;
  // None of these failures leaves a sample file.
  EXPECT_TRUE(new_samples().empty()) << "no sample file after any failure";
}

}  // namespace
