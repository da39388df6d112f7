/*
 * Supplies helpers and the ServerTest fixture, which drives the server through the app's commands.
 * The constructor fills bin with symlinks, installs fixture version 1.0.0 and selects it in the
 * settings. Tests call commands through invoke_command, then poll the event payloads that FakeApp
 * records, using eventually. TearDown stops a server that is still running and waits for its
 * process-exit event.
 */
#include "support/server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "mossbell/server/port_cleanup.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/tool_fixtures.h"

namespace mbl::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The address is zero-initialised, so sin_port 0 lets the kernel pick a free loopback port, which
// getsockname reads back. The socket is closed at once, so the port is only known free at that
// moment.
std::uint16_t free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Checks every 10 ms until done holds or 30 seconds pass. A final check after the deadline still
// counts a condition that became true late.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// port, a public member declared before port_override_, is already initialised when it is passed
// here.
ServerTest::ServerTest() : port_override_(server_port_slot(), port) {
  fs::create_directories(bin);
  // PATH is set to bin alone by path_, so node and git are the only machine programs found.
  fs::create_symlink(machine_program("node"), bin / "node");
  fs::create_symlink(machine_program("git"), bin / "git");
  version_dir = install_version("1.0.0");
  change_settings(app, [](AppConfig& config) {
    config.lang = "en";
    // Selects 1.0.0, the version installed just above.
    config.mossbell.version = {"", "1.0.0", false};
    config.github_proxy.enable = false;
  });
}

void ServerTest::TearDown() {
  // Does nothing when no server is running. Otherwise the test fails if no process-exit event
  // arrives within 30 seconds.
  if (!running()) return;
  stop();
  EXPECT_TRUE(eventually([&] { return !payloads("process-exit").empty(); }));
}

fs::path ServerTest::install_version(const std::string& version) {
  const fs::path folder = launcher.data() / "mossbell" / version;
  fs::create_directories(folder);
  // Copies the fixture tree from MOSSBELL_FIXTURES_DIR, overwriting files left by an earlier
  // install of the same version.
  fs::copy(fs::path(MOSSBELL_FIXTURES_DIR) / "server_version", folder,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return folder;
}

Answer ServerTest::call(const std::string& command, Json args) {
  auto answer = invoke_command(app, command, std::move(args));
  EXPECT_TRUE(answer.has_value()) << command;
  // A command with no answer fails the test, naming the command, and yields a default Answer.
  return answer.value_or(Answer{});
}

// Counts as running only when check_mossbell_status answers exactly Answer{true, "true"}.
bool ServerTest::running() { return call("check_mossbell_status") == Answer{true, "true"}; }

std::vector<Json> ServerTest::payloads(std::string_view event) const {
  std::vector<Json> out;
  for (const auto& e : app.events_named(event)) out.push_back(e.payload);
  return out;
}

std::vector<std::string> ServerTest::process_log() const {
  std::vector<std::string> out;
  for (const auto& payload : payloads("process-log")) out.push_back(payload.get<std::string>());
  return out;
}

void ServerTest::wait_for(std::string_view event, std::size_t count) {
  // Counts every event of that name since the test began, so count must include ones already seen.
  EXPECT_TRUE(eventually([&] { return payloads(event).size() >= count; }))
      << "no " << event << "; the log: " << ::testing::PrintToString(process_log());
}

std::string ServerTest::wait_for_line(const std::string& prefix) {
  std::string found;
  EXPECT_TRUE(eventually([&] {
    for (const auto& line : process_log())
      if (line.starts_with(prefix)) return found = line, true;
    return false;
  })) << "no line " << prefix << "; the log: " << ::testing::PrintToString(process_log());
  return found;
}

std::string ServerTest::global_git(const std::vector<std::string>& args) const {
  platform::Command command;
  command.program = bin / "git";
  command.args = {"config", "--global"};
  command.args.insert(command.args.end(), args.begin(), args.end());
  auto output = platform::run_and_capture(command);
  // GIT_CONFIG_GLOBAL sends this to the git_config file. If git cannot start, the placeholder text
  // is returned instead of output.
  return output ? output->stdout_text : "<git did not start>";
}

}  // namespace mbl::testing
