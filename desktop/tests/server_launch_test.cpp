// The command that launches the server: arguments and variables by launch
// mode, data mode and proxy; the search path; the interceptor script as the
// real Node.js loads it.
#include <gtest/gtest.h>

#include "mossbell/server/interceptor_script.h"
#include "mossbell/server/launch_command.h"
#include "mossbell/server/launch_environment.h"
#include "platform/process.h"
#include "support/log_capture.h"
#include "support/server_fixture.h"
#include "support/temp_dir.h"
#include "support/tool_fixtures.h"
#include "types/json_parse.h"

using namespace mbl;
using namespace mbl::testing;
namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_of(const platform::Command& command, std::string_view name) {
  std::optional<std::string> value;
  for (const auto& [key, set] : command.env)
    if (key == name) value = set;
  return value;
}

class LaunchCommand : public ServerTest {
 protected:
  ServerLaunchContext context(const std::string& launch_mode, const std::string& data_mode) {
    ServerLaunchContext c;
    c.launch_settings.launch_mode = launch_mode;
    c.launch_settings.data_mode = data_mode;
    c.data_dir = launcher.data();
    c.version_dir = version_dir;
    c.data_root = launcher.data() / "qv_data";
    c.data_root_text = c.data_root.string();
    c.config_path_text = (c.data_root / "config.yaml").string();
    c.node_program = node.string();
    c.server_script = version_dir / "server.js";
    return c;
  }
  // A Node.js that only answers its version.
  void node_answers(const std::string& version) { write_script(node, "echo " + version + "\n"); }

  fs::path node = launcher.scratch("fake-node");
};

}  // namespace

TEST_F(LaunchCommand, ArgumentsAndVariablesFollowTheModes) {
  node_answers("v20.11.1");
  const std::string script = (version_dir / "server.js").string();
  const std::string root = (launcher.data() / "qv_data").string();
  const std::vector<std::string> paths = {"--dataRoot", root, "--configPath", root + "/config.yaml"};
  const std::vector<std::string> browser = {"--browserLaunchEnabled", "false"};
  auto joined = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* launch;
    const char* data;
    std::vector<std::string> args;
    std::optional<std::string> whitelist;
  };
  const Case cases[] = {
      {"normal", "global", joined({{script}, paths}), std::nullopt},
      {"debug", "global", joined({{"--inspect", script}, paths}), std::nullopt},
      {"desktop", "global", joined({{script}, paths, browser}), std::nullopt},
      {"lan", "local", joined({{script}, browser}), std::string(kLanWhitelist)},
      {"public", "global", joined({{script}, paths, browser}), std::string(kPublicWhitelist)},
      {"Desktop", "global", joined({{script}, paths}), std::nullopt},
      {"LAN", "Global", {script}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto command = build_server_command(app, context(c.launch, c.data));
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->program, node.string()) << c.launch;
    EXPECT_EQ(command->args, c.args) << c.launch << " " << c.data;
    EXPECT_EQ(command->cwd, version_dir);
    EXPECT_TRUE(command->end_group_on_exit) << "nothing the server starts outlives it";
    EXPECT_EQ(env_of(*command, "MOSSBELL_DATA_DIR"), root);
    EXPECT_EQ(env_of(*command, "MOSSBELL_WHITELIST"), c.whitelist) << c.launch;
    EXPECT_EQ(env_of(*command, "HTTP_PROXY"), std::nullopt) << "no proxy by default";
  }
}

TEST_F(LaunchCommand, CustomProxyGoesIntoAllFourVariablesAndNotIntoTheLog) {
  node_answers("v20.11.1");
  auto c = context("normal", "global");
  c.launch_settings.network_proxy = {ProxyMode::custom, "bob:secret@proxy.lan", 8080};
  LogCapture log;
  auto command = build_server_command(app, c);
  ASSERT_TRUE(command);
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"})
    EXPECT_EQ(env_of(*command, name), "http://bob:secret@proxy.lan:8080") << name;
  EXPECT_NE(log.text().find("HTTP_PROXY=http://***@proxy.lan:8080"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("secret"), std::string::npos);
}

TEST_F(LaunchCommand, TheAcceleratorUsesTheImportHookFromNode18Point19) {
  struct Case {
    const char* node;
    bool import;
  };
  const Case cases[] = {{"v18.19.0", true}, {"v22.0.0", true}, {"v18.18.2", false}, {"", false}};
  for (const auto& c : cases) {
    node_answers(c.node);
    auto settings = context("debug", "local");
    settings.launch_settings.github_proxy = {true, "https://ghfast.top//"};
    auto command = build_server_command(app, settings);
    ASSERT_TRUE(command);
    const std::string script = (version_dir / "server.js").string();
    if (c.import) {
      const auto hook = launcher.data() / "github-proxy-interceptor.js";
      EXPECT_EQ(command->args, (std::vector<std::string>{"--inspect", "--import", file_url(hook), script}))
          << c.node;
      EXPECT_EQ(global_git({"--get-all", "url.https://ghfast.top/https://github.com/.insteadOf"}), "")
          << c.node << ": no mirror beside the hook";
    } else {
      EXPECT_EQ(command->args, (std::vector<std::string>{"--inspect", script})) << c.node;
      EXPECT_EQ(global_git({"--get-all", "url.https://ghfast.top/https://github.com/.insteadOf"}),
                "https://github.com/\n")
          << c.node;
    }
  }
}

TEST_F(LaunchCommand, AnInterceptorThatCannotBeWrittenEndsTheBuild) {
  node_answers("v20.0.0");
  auto c = context("normal", "global");
  c.launch_settings.github_proxy = {true, "https://ghfast.top"};
  c.data_dir = launcher.scratch("no-such-folder") / "data";
  auto command = build_server_command(app, c);
  ASSERT_FALSE(command);
  EXPECT_TRUE(command.error().starts_with("Failed to create interceptor script: ")) << command.error();
}

TEST(ServerSearchPath, OwnNodeAndGitLeadTheInheritedEntries) {
  TempDir dir;
  const fs::path data = dir / "data";
  const std::string node = (data / "node").string(), node_bin = (data / "node/bin").string();
  const std::string git = (data / "git/cmd").string();
  struct Case {
    const char* name;
    bool node_folder;
    bool git_folder;
    bool git_present;
    std::string inherited;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing of our own", false, false, false, "/usr/bin:/bin", "/usr/bin:/bin"},
      {"own Node.js", true, false, true, "/usr/bin", node + ":" + node_bin + ":/usr/bin"},
      {"own Git, none on the path", true, true, false, "/usr/bin",
       git + ":" + node + ":" + node_bin + ":/usr/bin"},
      {"own Git, one on the path", false, true, true, "/usr/bin", "/usr/bin"},
      {"own Git alone", false, true, false, "/usr/bin", git + ":/usr/bin"},
      {"no inherited path", true, false, true, "", node + ":" + node_bin},
  };
  for (const auto& c : cases) {
    fs::remove_all(data);
    if (c.node_folder) fs::create_directories(data / "node");
    if (c.git_folder) fs::create_directories(data / "git/cmd");
    EXPECT_EQ(server_search_path(data, c.inherited, c.git_present), c.expected) << c.name;
  }
  const fs::path odd = dir / "a:b" / "data";
  fs::create_directories(odd / "node");
  EXPECT_EQ(server_search_path(odd, "/usr/bin", true), "/usr/bin") << "a ':' cannot stand in a path";
}

TEST(ServerProxy, SystemProxyTextGivesTheHttpAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"http=127.0.0.1:8080;https=127.0.0.1:8443", "127.0.0.1:8080"},
      {"socks=s:1;http=h:2", "h:2"},
      {"127.0.0.1:7890", "127.0.0.1:7890"},
      {"https=127.0.0.1:8443", "https=127.0.0.1:8443"},
      {"HTTP=1.1.1.1:1", "HTTP=1.1.1.1:1"},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(system_proxy_http_address(text), address) << text;

  using System = std::optional<SystemProxy> (*)();
  const std::pair<System, std::optional<std::string>> modes[] = {
      {[]() -> std::optional<SystemProxy> { return std::nullopt; }, std::nullopt},
      {[]() -> std::optional<SystemProxy> { return SystemProxy{"10.0.0.1:3128", false}; }, std::nullopt},
      {[]() -> std::optional<SystemProxy> { return SystemProxy{"http=10.0.0.1:3128;https=x:1", true}; },
       "http://10.0.0.1:3128"},
  };
  for (const auto& [system, value] : modes)
    EXPECT_EQ(server_proxy_value({ProxyMode::system, "127.0.0.1", 7890}, system), value);
  EXPECT_EQ(server_proxy_value({ProxyMode::custom, "127.0.0.1", 7890}), "http://127.0.0.1:7890");
  EXPECT_EQ(server_proxy_value({ProxyMode::none, "127.0.0.1", 7890}), std::nullopt);
}

TEST(InterceptorScript, FileUrlIsPercentEncoded) {
  EXPECT_EQ(file_url("/tmp/a b/#1%/\xC3\xA9-_.~/x.js"), "file:///tmp/a%20b/%231%25/%C3%A9-_.~/x.js");
}

namespace {

// Runs the real Node.js with the recorder, then the interceptor, then a
// script that makes requests; answers what the recorder saw.
Json requests_seen(const fs::path& hook) {
  TempDir dir;
  write_file(dir / "record.mjs", R"js(
import http from 'node:http';
import https from 'node:https';
globalThis.seen = [];
for (const [scheme, module] of [['http', http], ['https', https]]) {
  for (const name of ['request', 'get']) {
    module[name] = (target, ...rest) => {
      const entry = { fn: `${scheme}.${name}`, target: target instanceof URL ? `URL ${target.href}` : target,
                      rest: rest.length, writes: [] };
      globalThis.seen.push(entry);
      return { write: (chunk) => entry.writes.push(Buffer.isBuffer(chunk) ? 'buffer' : chunk) };
    };
  }
}
)js");
  write_file(dir / "main.mjs", R"js(
import http from 'node:http';
import https from 'node:https';
const options = { href: 'https://github.com/o/r', host: 'github.com', path: '/o/r' };
https.get('https://github.com/o/r/archive.zip');
https.get('https://api.github.com/repos/o/r');
http.request('http://raw.githubusercontent.com/o/r/main/x', { timeout: 1 }, () => {});
http.get('http://example.com/');
https.request(options);
https.request({ host: 'github.com', path: '/o/r' });
https.get(new URL('https://github.com/u'));
const request = https.request('https://example.com/');
request.write(JSON.stringify({ url: 'https://github.com/o/r.git', depth: 1 }));
request.write('not json');
request.write(Buffer.from('{}'));
console.log(JSON.stringify({ seen: globalThis.seen, untouched: options.href }));
)js");
  platform::Command command;
  command.program = machine_program("node").string();
  command.args = {"--import", file_url(dir / "record.mjs"), "--import", file_url(hook),
                  (dir / "main.mjs").string()};
  auto output = platform::run_and_capture(command);
  if (!output || !output->success()) {
    ADD_FAILURE() << (output ? output->stderr_text : output.error());
    return Json();
  }
  const auto last = output->stdout_text.rfind('\n', output->stdout_text.size() - 2);
  EXPECT_EQ(output->stdout_text.substr(0, last + 1),
            "[GitHub Proxy] URL interceptor loaded, proxy: http://127.0.0.1:9\n");
  return parse_json(output->stdout_text.substr(last + 1)).value_or(Json());
}

}  // namespace

TEST(InterceptorScript, NodeLoadsItAndOnlyGithubAddressesGoThroughThePrefix) {
  TempDir dir;
  // A folder name that only a percent-encoded file address reaches.
  const fs::path data = dir / "data #1 100% \xC3\xA9";
  fs::create_directories(data);
  auto hook = write_interceptor_script(data, "http://127.0.0.1:9//");
  ASSERT_TRUE(hook) << hook.error();
  const Json got = requests_seen(*hook);
  const Json expected = Json::parse(R"({"seen": [
    {"fn": "https.get", "target": "http://127.0.0.1:9/https://github.com/o/r/archive.zip", "rest": 0, "writes": []},
    {"fn": "https.get", "target": "https://api.github.com/repos/o/r", "rest": 0, "writes": []},
    {"fn": "http.request", "target": "http://127.0.0.1:9/http://raw.githubusercontent.com/o/r/main/x", "rest": 2,
     "writes": []},
    {"fn": "http.get", "target": "http://example.com/", "rest": 0, "writes": []},
    {"fn": "https.request", "target": {"href": "http://127.0.0.1:9/https://github.com/o/r", "host": "127.0.0.1:9",
     "path": "/https://github.com/o/r", "hostname": "127.0.0.1", "pathname": "/https://github.com/o/r",
     "protocol": "http:", "port": "9"}, "rest": 0, "writes": []},
    {"fn": "https.request", "target": {"host": "github.com", "path": "/o/r"}, "rest": 0, "writes": []},
    {"fn": "https.get", "target": "URL http://127.0.0.1:9/https://github.com/u", "rest": 0, "writes": []},
    {"fn": "https.request", "target": "https://example.com/", "rest": 0,
     "writes": ["{\"url\":\"http://127.0.0.1:9/https://github.com/o/r.git\",\"depth\":1}", "not json", "buffer"]}
  ], "untouched": "https://github.com/o/r"})");
  EXPECT_EQ(got, expected) << got.dump(1);
}

// The server's output reader skips the line the script prints by this text.
TEST(InterceptorScript, AnnouncesItselfWithTheTextTheOutputReaderSkips) {
  EXPECT_NE(interceptor_script("http://127.0.0.1:9").find(std::string(kInterceptorLoadedText) + "'"),
            std::string::npos);
}

TEST(InterceptorScript, APrefixWithQuotesStaysOneStringLiteral) {
  TempDir dir;
  auto hook = write_interceptor_script(dir.path(), "http://a'b\\c\nd");
  ASSERT_TRUE(hook);
  platform::Command command;
  command.program = machine_program("node").string();
  command.args = {"--import", file_url(*hook), "-e", ""};
  auto output = platform::run_and_capture(command);
  ASSERT_TRUE(output && output->success()) << (output ? output->stderr_text : output.error());
  EXPECT_EQ(output->stdout_text, "[GitHub Proxy] URL interceptor loaded, proxy: http://a'b\\c\nd\n");
}
