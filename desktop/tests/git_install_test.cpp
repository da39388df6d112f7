// The launcher's own Git: the shipped package of this system, and a MinGit
// package served by loopback mirrors and accelerator prefixes.
#include "git/git_install.h"
#include "git/resolve_git.h"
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

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

const std::string kArchive = "MinGit-2.53.0.2-64-bit.zip";
const std::string kReleasePath = "/git-for-windows/git/releases/download/v2.53.0.windows.2/" + kArchive;

Json event(const std::string& status, double progress, const std::string& log) {
  return Json{{"status", status}, {"progress", progress}, {"log", log}};
}

class GitInstall : public ::testing::Test {
 protected:
  TempLauncher launcher;
  LoopbackServer server;
  FakeApp app;
  const std::string zip = git_zip();
  std::string github_url = server.url("/gh" + kReleasePath);
  // GitHub is the loopback server's /gh/ part; the API host matches nothing.
  EndpointOverride endpoints{Json{{"github_host", "127.0.0.1:" + std::to_string(server.port()) + "/gh/"},
                                  {"github_api_host", "api.github.invalid"},
                                  {"accelerator_list", server.url("/list")}}};

  void SetUp() override {
    change_settings(app, [](AppConfig& config) {
      config.lang = "en";
      config.use_system_git = false;
    });
  }
  GitPackage package() const {
    using Kind = DownloadSource::Kind;
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(unused_loopback_port());
    return {"MinGit",
            "2.53.0.2",
            kArchive,
            {{Kind::mirror, "npmmirror", "npmmirror", server.url("/npm/-/binary/git-for-windows/" + kArchive), {}},
             {Kind::mirror, "Tsinghua mirror", "清华镜像", unreachable + "/tuna/" + kArchive, {}},
             {Kind::mirror, "Huawei mirror", "华为镜像", server.url("/huawei/" + kArchive), {}},
             {Kind::accelerated, "GitHub", "GitHub", github_url, {}},
             {Kind::direct, "GitHub", "GitHub", github_url, {}}},
            sha256_hex(zip),
            "cmd/git"};
  }
  std::expected<void, std::string> install(GitPackage p) {
    return run_task(app.runtime(), install_git_package(app, std::move(p)));
  }
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const auto& e : app.events_named("download-progress")) out.push_back(e.payload);
    return out;
  }
  std::size_t asked(const std::string& path) const {
    const auto paths = server.request_paths();
    return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
  }
};

std::string machine_git_version() {
  platform::Command command;
  command.program = machine_program("git").string();
  command.args = {"--version"};
  auto out = platform::run_and_capture(command);
  std::string text = out ? out->stdout_text : "";
  text = text.substr(std::string("git version ").size());
  return text.substr(0, text.find('\n'));
}

}  // namespace

TEST_F(GitInstall, ThisSystemsPackageHasNoSourceAndSaysSo) {
  struct Case {
    const char* lang;
    const char* answer;
  };
  const Case cases[] = {
      {"en", "A bundled Git cannot be installed on this system. Please install git with your system's package "
             "manager (for example: sudo apt install git)."},
      {"zh-CN", "当前系统无法安装内置 Git，请使用系统的包管理器安装 git（例如 sudo apt install git）。"},
  };
  for (const auto& c : cases) {
    change_settings(app, [&](AppConfig& config) { config.lang = c.lang; });
    EXPECT_EQ(invoke_command(app, "install_git", Json::object()), (Answer{false, Json(c.answer).dump()}));
  }
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists(launcher.data() / "git"));
}

TEST_F(GitInstall, MirrorsInTurnThenTheAcceleratedRace) {
  struct Case {
    const char* name;
    bool accelerator;
    std::string winner;
  };
  const Case cases[] = {
      {"prefix of the accelerator wins over a refusing GitHub", true, server.url("/accel/") + github_url},
      {"accelerator off: the race is the plain address alone", false, github_url},
  };
  for (const auto& c : cases) {
    fs::remove_all(launcher.data() / "git");
    server.route("/list/github", ok_route(R"({"code":200,"msg":"ok","data":[]})"));
    server.route("/gh" + kReleasePath, c.accelerator ? status_route(404) : ok_route(zip));
    server.route("/accel/" + github_url, ok_route(zip));
    server.route("/huawei/" + kArchive, status_route(503));
    change_settings(app, [&](AppConfig& config) {
      config.github_proxy = {c.accelerator, server.url("/accel/")};
    });
    const auto before_list = asked("/list/github");
    const auto before_github = asked("/gh" + kReleasePath);
    const auto before_events = progress().size();
    LogCapture log;

    EXPECT_EQ(install(package()), (std::expected<void, std::string>{})) << c.name;

    const auto text = log.text();
    for (const std::string& line :
         {std::string("Trying npmmirror for MinGit..."), std::string("npmmirror 返回状态: 404 Not Found"),
          std::string("清华镜像下载失败: "), std::string("华为镜像返回状态: 503 Service Unavailable"),
          std::string("Trying accelerated download..."), "Using accelerated mirror: " + c.winner,
          "Using download mirror: " + c.winner})
      EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line;
    EXPECT_EQ(text.find("Trying direct GitHub download..."), std::string::npos) << c.name;
    EXPECT_EQ(asked("/list/github") - before_list, c.accelerator ? 1u : 0u) << c.name;
    EXPECT_EQ(asked("/gh" + kReleasePath) - before_github, 1u) << c.name;

    auto events = progress();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before_events));
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front(), event("downloading", 0, "Downloading MinGit (Lightweight Git)..."));
    EXPECT_EQ(events.back(), event("done", 1, "Git installation complete"));
    const auto extracting =
        std::find(events.begin(), events.end(), event("extracting", 0, "Download complete, extracting MinGit..."));
    ASSERT_NE(extracting, events.end());
    EXPECT_EQ(std::vector<Json>(extracting + 1, events.end() - 1),
              (std::vector<Json>{event("extracting", 0, "Extracting: 1/3 files..."),
                                 event("extracting", 2.0 / 3.0, "Extracting: 3/3 files...")}))
        << c.name;

    // The Git choice now finds a working private Git.
    EXPECT_EQ(invoke_command(app, "check_git", Json::object())->json,
              (Json{{"version", machine_git_version()}, {"path", local_git_path().string()}, {"source", "local"}})
                  .dump())
        << c.name;
  }
}

TEST_F(GitInstall, AnArchiveThatDoesNotMatchItsPinnedChecksumInstallsNothing) {
  write_script(local_git_path(), "echo git version 1.0-old\n");
  server.route("/npm/-/binary/git-for-windows/" + kArchive, ok_route(zip + "tampered"));
  auto p = package();
  const auto answer = install(p);
  EXPECT_EQ(answer, std::unexpected("Integrity check failed: the downloaded " + kArchive +
                                    " does not match its SHA-256 checksum. Nothing was installed."));
  const Json git = Json::parse(invoke_command(app, "check_git", Json::object())->json);
  EXPECT_EQ(git["version"], "1.0-old");
  EXPECT_EQ(entries_of(launcher.data()), (std::vector<std::string>{"config.json", "git"}));
  EXPECT_NE(progress().back()["status"], "extracting");
}

TEST_F(GitInstall, NoSourceAnsweringGivesTheNetworkText) {
  change_settings(app, [](AppConfig& config) { config.lang = "zh-CN"; });
  LogCapture log;
  EXPECT_EQ(install(package()), std::unexpected(std::string("网络连接失败，无法下载 MinGit。请检查网络设置或稍后重试。")));
  const auto text = log.text();
  for (const char* line : {"尝试从 npmmirror 下载 MinGit...", "尝试从清华镜像下载 MinGit...", "加速地址下载失败: All download attempts failed: HTTP Error: 404 Not Found",
                           "尝试直连 GitHub 下载...", "直连 GitHub 返回状态: 404 Not Found"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(launcher.data() / "git"));
}

TEST_F(GitInstall, CredentialsOfAnAcceleratorPrefixAreNotLogged) {
  const std::string prefix = "http://alice:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/accel/";
  server.route("/list/github", status_route(500));
  server.route("/gh" + kReleasePath, status_route(404));
  server.route("/accel/" + github_url, ok_route(zip));
  change_settings(app, [&](AppConfig& config) { config.github_proxy = {true, prefix}; });
  LogCapture log;
  EXPECT_EQ(install(package()), (std::expected<void, std::string>{}));
  const auto text = log.text();
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_NE(text.find("Using accelerated mirror: http://***@127.0.0.1:"), std::string::npos) << text;
}
