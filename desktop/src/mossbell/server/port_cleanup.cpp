/*
 * Frees the server port before a start, ending only this user's leftover servers. free_server_port
 * probes the port with trial listens. When the port is taken, it lists the listening processes,
 * tests each with is_own_server against the known installations, ends those that match, waits and
 * probes once more. The port number comes from server_port_slot's override, or from the default
 * when none is set.
 */
#include "mossbell/server/port_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "mossbell/server/known_installations.h"
#include "platform/process_info.h"
#include "platform/tcp_ports.h"
#include "utils/log.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseAfterCleanup = 500ms;
constexpr Text kStillInUse{"端口 {} 仍被占用,请手动检查并关闭占用进程",
                           "Port {} is still in use. Please check and close the process manually."};

bool is_node(const platform::ProcessInfo& info) {
  // Only the executable's file name has to begin with "node", so "node.exe" matches too.
  return info.exe.filename().native().starts_with("node");
}

// One of its arguments, taken from its own working folder, is the
// server.js of a known installation.
bool runs_known_server(const platform::ProcessInfo& info, const std::vector<fs::path>& known) {
  // Index 0 is the program itself, so scanning starts at 1. Relative arguments resolve against the
  // process's own working folder, not the launcher's.
  for (std::size_t i = 1; i < info.args.size(); ++i) {
    std::error_code ec;
    const auto script = fs::weakly_canonical(info.cwd / info.args[i], ec);
    // Arguments that cannot be resolved, or are not named server.js, are skipped.
    if (ec || script.filename() != "server.js") continue;
    // This is a plain path equality test, so a known folder has to be in the same canonical form
    // for it to match.
    if (std::find(known.begin(), known.end(), script.parent_path()) != known.end()) return true;
  }
  return false;
}

bool is_own_server(std::uint32_t pid, const std::vector<fs::path>& known) {
  const auto info = platform::process_info(pid);
  // All three tests must hold: the same user, a node executable and a known server script.
  return info && info->uid == platform::current_user() && is_node(*info) &&
         runs_known_server(*info, known);
}

void end_own_servers(std::uint16_t port, const AppConfig& settings) {
  const auto known = known_installations(settings);
  for (const auto pid : platform::processes_listening_on(port)) {
    const auto info = platform::process_info(pid);
    const std::string name = info ? info->name : "?";
    // A process that cannot be read at all also fails this test, so it is only logged and never
    // ended.
    if (!is_own_server(pid, known)) {
      LOG_WARN(log::kMossbell, "端口 {} 被其他程序占用，不予结束: PID={} ({})", port, pid, name);
      continue;
    }
    // A fresh ownership check goes along as a callback, so the same test can be made again when
    // the process is ended. Only a true result from end_process is logged.
    if (platform::end_process(pid, [&] { return is_own_server(pid, known); }))
      LOG_INFO(log::kMossbell, "已结束占用端口 {} 的旧铃苑进程: PID={} ({})", port, pid, name);
  }
}

}  // namespace

platform::OverrideSlot<std::uint16_t>& server_port_slot() {
  // A function-local static gives every caller one shared slot, created on first use.
  static platform::OverrideSlot<std::uint16_t> slot;
  return slot;
}

std::uint16_t server_port() { return server_port_slot().get().value_or(kServerPort); }

bool server_port_is_free(std::uint16_t port) {
  const int v6 = platform::try_listen("::", port);
  // Only "in use" or "permission" errors on IPv6 mark the port taken. Any other IPv6 failure falls
  // through, and the IPv4 test alone decides.
  if (v6 == EADDRINUSE || v6 == EACCES) return false;
  return platform::try_listen("127.0.0.1", port) == 0;
}

std::expected<void, std::string> free_server_port(const AppConfig& settings, Lang lang) {
  const auto port = server_port();
  if (server_port_is_free(port)) return {};
  LOG_WARN(log::kMossbell, "Port {} is in use, trying to cleanup existing process", port);
  end_own_servers(port, settings);
  // The pause gives ended processes time to release the socket before the single re-check.
  std::this_thread::sleep_for(kPauseAfterCleanup);
  if (server_port_is_free(port)) return {};
  return std::unexpected(say(kStillInUse, lang, port));
}

}  // namespace mbl
