// Installing extensions by Git clone and repairing their Git environment,
// against bare repositories made in the test (file:// addresses stand in
// for the accelerator and for GitHub), and the stamps of the dialog's log.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <thread>

#include "config/settings_store.h"
#include "extensions/git_install_log.h"
#include "extensions/git_repair.h"
#include "git/git_children.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "support/extension_fixtures.h"
#include "support/fake_program.h"
#include "support/temp_launcher.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

std::string git(const std::vector<std::string>& args, const std::optional<fs::path>& cwd = std::nullopt) {
  platform::Command command{"git", args, cwd, {}};
  auto out = platform::run_and_capture(command);
  EXPECT_TRUE(out && out->success()) << args[0] << (out ? out->stderr_text : out.error());
  return out ? out->stdout_text : "";
}

struct GitWorld {
  TempLauncher launcher;
  ScopedEnv global{"GIT_CONFIG_GLOBAL", launcher.scratch("gitconfig").string()};
  ScopedEnv nosystem{"GIT_CONFIG_NOSYSTEM", "1"};
  FakeApp app;

  GitWorld() {
    write_file(launcher.scratch("gitconfig"),
               "[user]\n\tname = T\n\temail = t@example.invalid\n[init]\n\tdefaultBranch = main\n");
  }
  fs::path user_tp() const { return launcher.data() / "qv_data/default-user/extensions/third-party"; }
  // A bare repository at `bare` with one commit on main holding a manifest.
  fs::path make_repo(const fs::path& bare) {
    const fs::path work = launcher.scratch("work-" + bare.filename().string());
    git({"init", "-q", work.string()});
    write_file(work / "manifest.json", R"({"display_name":"Cloned"})");
    git({"add", "."}, work);
    git({"commit", "-qm", "one"}, work);
    git({"branch", "feature"}, work);
    fs::create_directories(bare.parent_path());
    git({"clone", "-q", "--bare", work.string(), bare.string()});
    return bare;
  }
  // The accelerator is a loopback prefix that Git itself rewrites onto a
  // local mirror folder, so nothing leaves the machine.
  void set_accelerator(const std::string& prefix, const fs::path& mirror) {
    std::ofstream(launcher.scratch("gitconfig"), std::ios::app)
        << "[url \"file://" << mirror.string() << "/\"]\n\tinsteadOf = http://127.0.0.1:9/\n";
    AppConfig config = load_app_config(app);
    config.github_proxy = {true, prefix};
    ASSERT_TRUE(write_app_config(app, config));
  }
  Answer install(const std::string& url, const Json& branch = nullptr, const std::string& scope = "user") {
    return call(app, "install_extension_git",
                Json{{"url", url}, {"branchOpt", branch}, {"scope", scope}, {"version", {{"path", ""}, {"version", "1.0.0"}}}});
  }
};

}  // namespace

TEST(ExtensionGitClone, FolderNamesFromAddresses) {
  GitWorld w;
  const fs::path repo = w.make_repo(w.launcher.scratch("repos/repo.git"));
  const std::pair<std::string, std::string> cases[] = {
      {repo.string() + "/", "repo"},
      {"file://" + repo.string(), "repo"},
  };
  for (const auto& [url, name] : cases) {
    auto answer = w.install(url);
    EXPECT_TRUE(answer.ok) << url << answer;
    EXPECT_TRUE(fs::exists(w.user_tp() / name / "manifest.json")) << url;
    fs::remove_all(w.user_tp() / name);
  }
  // An existing folder is never reused, and an empty name names the target itself.
  ASSERT_TRUE(w.install(repo.string()).ok);
  EXPECT_EQ(error_of(w.install(repo.string())), "目录 repo 已存在，请先删除旧扩展或更换仓库名称");
  EXPECT_EQ(error_of(w.install("https://example.invalid/.git")), "目录  已存在，请先删除旧扩展或更换仓库名称");
  EXPECT_EQ(error_of(w.install("https://example.invalid/a\\b")), "无法从仓库地址得出合法的扩展目录名: a\\b");
  EXPECT_EQ(error_of(w.install("c:evil")), "无法从仓库地址得出合法的扩展目录名: c:evil");
  EXPECT_TRUE(w.install(repo.string(), nullptr, "global").ok) << "another scope: the installation's folder";
  EXPECT_TRUE(fs::exists(w.launcher.data() / "mossbell/1.0.0/public/scripts/extensions/third-party/repo/manifest.json"));
  EXPECT_EQ(error_of(call(w.app, "install_extension_git",
                          Json{{"url", repo.string()}, {"scope", "global"}, {"version", {{"path", "/x"}, {"version", ""}}}})),
            "未指定铃苑版本，无法安装全局扩展");
}

TEST(ExtensionGitClone, BranchesLinesAndAFailingClone) {
  GitWorld w;
  const fs::path repo = w.make_repo(w.launcher.scratch("repos/plugin.git"));
  ASSERT_TRUE(w.install(repo.string(), "   ").ok);
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "HEAD"}, w.user_tp() / "plugin"), "main\n");
  const auto lines = git_log_lines(w.app);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "> 初始化安装环境...");
  EXPECT_EQ(lines[1], "> 目标路径: " + (w.user_tp() / "plugin").string());
  EXPECT_EQ(lines[2], "> 原始地址: " + repo.string());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "> 开始克隆仓库..."), lines.end());
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Cloning into"); }), lines.end());
  EXPECT_EQ(lines.back(), "√ 克隆并安装成功！");

  fs::remove_all(w.user_tp() / "plugin");
  ASSERT_TRUE(w.install(repo.string(), "feature").ok);
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "HEAD"}, w.user_tp() / "plugin"), "feature\n");
  fs::remove_all(w.user_tp() / "plugin");
  EXPECT_EQ(error_of(w.install(repo.string(), " feature")), "Git 克隆失败，请检查日志。") << "the branch is passed untrimmed";
  EXPECT_EQ(git_log_lines(w.app).back(), "! 克隆失败，请检查网络或仓库权限。");
  EXPECT_TRUE(w.app.services().get<GitChildren>().take_all().empty());
}

TEST(ExtensionGitClone, AcceleratedAddressesAndCredentials) {
  GitWorld w;
  const fs::path mirror = w.launcher.scratch("mirror");
  w.make_repo(mirror / "github.com/o/r.git");
  w.set_accelerator("http://127.0.0.1:9//", mirror);
  ASSERT_TRUE(w.install("github.com/o/r.git").ok);
  EXPECT_TRUE(fs::exists(w.user_tp() / "r/manifest.json"));
  const auto lines = git_log_lines(w.app);
  EXPECT_EQ(lines[2], "> 使用 GitHub 加速: http://127.0.0.1:9/github.com/o/r.git");
  EXPECT_EQ(std::getenv("GIT_TERMINAL_PROMPT"), nullptr) << "the launcher's own environment stays untouched";

  // An address with credentials never goes to the accelerator, and its
  // secret shows nowhere.
  FakeApp other;
  const auto answer = call(other, "install_extension_git",
                           Json{{"url", "http://user:s3cret@127.0.0.1:1/github.com/o/x.git"}, {"scope", "user"}, {"version", Json::object()}});
  EXPECT_EQ(error_of(answer), "Git 克隆失败，请检查日志。");
  for (const auto& line : git_log_lines(other)) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  EXPECT_EQ(git_log_lines(other)[2], "> 原始地址: http://***@127.0.0.1:1/github.com/o/x.git");

  // Without a path the folder is named after the host, not the credentials
  // in front of it; with nothing after them the address names no folder.
  struct Case {
    std::string url, error, target;  // target: the end of the 目标路径 line, "" for none
  };
  const Case bare_hosts[] = {
      {"http://user:tok42x@127.0.0.1:1", "Git 克隆失败，请检查日志。", "/third-party/127.0.0.1:1"},
      {"http://user:tok42x@/", "无法从仓库地址得出合法的扩展目录名: http://***@/", ""},
  };
  for (const auto& c : bare_hosts) {
    FakeApp app;
    const Json args{{"url", c.url}, {"scope", "user"}, {"version", Json::object()}};
    EXPECT_EQ(error_of(call(app, "install_extension_git", args)), c.error);
    const auto lines = git_log_lines(app);
    for (const auto& line : lines) EXPECT_EQ(line.find("tok42x"), std::string::npos) << line;
    ASSERT_EQ(lines.size() > 1, !c.target.empty()) << c.url;
    if (!c.target.empty()) {
      EXPECT_TRUE(lines[1].starts_with("> 目标路径: ") && lines[1].ends_with(c.target)) << lines[1];
    }
  }
}

TEST(ExtensionGitLog, LinesAreStampedWithTheWallClocksTimeOfDay) {
  struct ReadZoneAgain {
    ~ReadZoneAgain() { tzset(); }
  } after;  // once TZ is back
  const ScopedEnv utc("TZ", "UTC");
  tzset();
  const platform::ScopedWallClock fixed(std::chrono::system_clock::from_time_t(1797329700));  // 10:15:00 UTC
  FakeApp app;
  emit_git_log(app, ">", "step");
  emit_git_output(app, "Git's line");
  std::vector<std::string> lines;
  for (const auto& e : app.events_named("git-install-log")) lines.push_back(e.payload.get<std::string>());
  EXPECT_EQ(lines, (std::vector<std::string>{"[10:15:00] > step", "[10:15:00] Git's line"}));
}

TEST(ExtensionGitClone, TheChildIsTrackedWhileItRuns) {
  GitWorld w;
  const fs::path started = w.launcher.scratch("started");
  const fs::path go = w.launcher.scratch("go");
  write_script(w.launcher.data() / "git/cmd/git",
               "echo $$ > '" + started.string() + "'\nwhile [ ! -f '" + go.string() + "' ]; do sleep 0.05; done\nexit 0\n");
  AppConfig config = load_app_config(w.app);
  config.use_system_git = false;
  ASSERT_TRUE(write_app_config(w.app, config));
  auto answer = std::async(std::launch::async, [&] { return w.install("https://example.invalid/slow.git"); });
  for (int i = 0; i < 500 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(started));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto& children = w.app.services().get<GitChildren>();
  const auto tracked = children.take_all();
  for (const auto pid : tracked) children.add(pid);
  EXPECT_EQ(tracked, (std::set<std::uint32_t>{static_cast<std::uint32_t>(std::stoul(read_file(started)))}));
  write_file(go, "");
  EXPECT_TRUE(answer.get().ok);
  EXPECT_TRUE(children.take_all().empty());
}

TEST(ExtensionGitRepair, OnlineOfflineAndRefusals) {
  GitWorld w;
  const fs::path repo = w.make_repo(w.launcher.scratch("repos/remote.git"));
  const auto repair = [&](const fs::path& dir, const std::string& manifest, const std::string& file = "manifest.json") {
    fs::remove_all(dir);
    make_extension(dir, manifest, file);
    return call(w.app, "repair_extension_git", Json{{"id", "shown"}, {"scope", "global"}, {"dirPath", dir.string()}});
  };
  const fs::path dir = w.user_tp() / "ext";
  auto online = repair(dir, R"({"homePage":"file://)" + repo.string() + R"("})", "manifest.json.disable");
  EXPECT_EQ(online.json, "true") << online;
  EXPECT_EQ(git({"remote", "get-url", "origin"}, dir), "file://" + repo.string() + "\n");
  EXPECT_FALSE(git({"rev-parse", "origin/main"}, dir).empty());
  EXPECT_EQ(git_log_lines(w.app).front(), "> 正在修复扩展 Git 环境: shown");

  // A fetch that fails falls back to the minimal structure, which names the
  // home page as written and which Git reads back unchanged.
  const std::string odd = "https://example.invalid/a\"b\\c;d\n#e.git";
  auto offline = repair(dir, Json{{"homePage", odd}, {"auto_update", true}}.dump());
  EXPECT_EQ(offline.json, "false") << offline;
  EXPECT_EQ(git({"config", "--file", (dir / ".git/config").string(), "remote.origin.url"}), odd + "\n");
  EXPECT_EQ(read_file(dir / ".git/HEAD"), "ref: refs/heads/main\n");
  EXPECT_EQ(read_file(dir / ".git/packed-refs"), "# pack-refs with: peeled fully-peeled sorted\n");
  EXPECT_TRUE(fs::is_directory(dir / ".git/refs/remotes/origin"));
  const auto lines = git_log_lines(w.app);
  EXPECT_EQ(lines.back(), "~ 离线保底完成。扩展已可被铃苑识别，联网后可正常更新。");

  const std::pair<std::string, std::string> refusals[] = {
      {R"({"version":1})", "解析配置失败: "},
      {R"({"display_name":"x"})", "该扩展 manifest.json 中未定义 homePage，无法定位远程仓库。"},
      {R"({"homePage":"None"})", "该扩展不具备自动更新属性 (auto_update: true) 且 homePage 不是标准的 Git 链接，无法自动修复。"},
      {R"({"homePage":"None","auto_update":true})", "该扩展 manifest.json 中 homePage 为空，无法定位远程仓库。"},
      {R"({"homePage":"  ","auto_update":true})", "该扩展 manifest.json 中 homePage 为空，无法定位远程仓库。"},
  };
  for (const auto& [manifest, error] : refusals)
    EXPECT_TRUE(error_of(repair(dir, manifest)).starts_with(error)) << manifest;
  fs::remove_all(dir);
  EXPECT_EQ(error_of(call(w.app, "repair_extension_git", Json{{"id", "ext"}, {"scope", "user"}, {"dirPath", dir.string()}})),
            "扩展目录不存在");
  // Without a folder the id names one in the scope's third-party folder, and is checked first.
  make_extension(dir, "{}", "other.json");
  EXPECT_EQ(error_of(call(w.app, "repair_extension_git", Json{{"id", "ext"}, {"scope", "user"}})), "未找到 manifest.json");
  EXPECT_EQ(error_of(call(w.app, "repair_extension_git", Json{{"id", "../ext"}, {"scope", "user"}})), "扩展名称不合法: ../ext");
  EXPECT_TRUE(w.app.services().get<GitChildren>().take_all().empty());
}

TEST(ExtensionGitRepair, AcceleratedRemote) {
  GitWorld w;
  const fs::path mirror = w.launcher.scratch("mirror");
  w.make_repo(mirror / "github.com/o/r.git");
  w.set_accelerator("http://127.0.0.1:9", mirror);
  const fs::path dir = make_extension(w.user_tp() / "r", R"({"homePage":"github.com/o/r.git"})");
  auto answer = call(w.app, "repair_extension_git", Json{{"id", "r"}, {"scope", "user"}, {"dirPath", dir.string()}});
  EXPECT_EQ(answer.json, "true") << answer;
  EXPECT_EQ(git({"config", "remote.origin.url"}, dir), "http://127.0.0.1:9/github.com/o/r.git\n");
}

TEST(ExtensionGitRepair, WithoutAGitToRunTheOfflineStructureIsWritten) {
  GitWorld w;
  w.set_accelerator("http://127.0.0.1:9", w.launcher.scratch("mirror"));
  const fs::path empty_bin = w.launcher.scratch("empty-bin");
  fs::create_directories(empty_bin);
  ScopedEnv path("PATH", empty_bin.string());
  const auto repair = [&](const std::string& id) {
    const fs::path dir = make_extension(w.user_tp() / id, R"({"homePage":"github.com/o/r.git"})");
    return call(w.app, "repair_extension_git", Json{{"id", id}, {"scope", "user"}, {"dirPath", dir.string()}});
  };

  // Neither the search path nor the data folder has a Git.
  auto answer = repair("none");
  EXPECT_EQ(answer.json, "false") << answer;
  const std::vector<std::string> expected = {
      "> 正在修复扩展 Git 环境: none",
      "> 远程仓库: http://127.0.0.1:9/github.com/o/r.git",
      "! 未检测到 Git 可执行文件，跳过在线修复，执行离线保底...",
      "> 正在写入最小 .git 结构（离线保底）...",
      "~ 离线保底完成。扩展已可被铃苑识别，联网后可正常更新。",
  };
  EXPECT_EQ(git_log_lines(w.app), expected);
  // The structure names the home page as written, not the accelerated address.
  EXPECT_NE(read_file(w.user_tp() / "none/.git/config").find("\turl = github.com/o/r.git\n"), std::string::npos);

  // The own copy is there but cannot be started: that is a failure, not a missing Git.
  write_file(w.launcher.data() / "git/cmd/git", "not a program");
  AppConfig config = load_app_config(w.app);
  config.use_system_git = false;
  ASSERT_TRUE(write_app_config(w.app, config));
  EXPECT_TRUE(error_of(repair("broken")).starts_with("git init 失败: "));
  EXPECT_FALSE(fs::exists(w.user_tp() / "broken/.git"));
}

TEST(ExtensionGitRepair, RepositoryConfigurationCannotRunCommands) {
  // A hook or fsmonitor set in an extension's own .git must not run during the repair.
  GitWorld w;
  const fs::path repo = w.make_repo(w.launcher.scratch("repos/remote.git"));
  const fs::path dir = make_extension(w.user_tp() / "ext", R"({"homePage":"file://)" + repo.string() + R"("})");
  git({"init", "-q"}, dir);
  const fs::path ran = w.launcher.scratch("ran");
  write_script(w.launcher.scratch("evil"), "touch '" + ran.string() + "'\n");
  git({"config", "core.fsmonitor", w.launcher.scratch("evil").string()}, dir);
  git({"config", "core.hooksPath", w.launcher.scratch("hooks").string()}, dir);
  write_script(w.launcher.scratch("hooks/reference-transaction"), "touch '" + ran.string() + "'\n");
  auto answer = call(w.app, "repair_extension_git", Json{{"id", "ext"}, {"scope", "user"}, {"dirPath", dir.string()}});
  EXPECT_EQ(answer.json, "true") << answer;
  EXPECT_FALSE(fs::exists(ran));
}
