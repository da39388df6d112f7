/*
 * Finds and ends the processes whose executable lies inside a folder by scanning /proc. The folder
 * is first made absolute with its links resolved. Then each numeric /proc entry's exe link is read
 * and matched by path prefix. Stopping sends TERM to every match, polls until the grace time runs
 * out, and sends KILL to those still matching. Each check reads /proc again, so a reused process
 * number is not signalled.
 */
#include "platform/folder_processes.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace mbl::platform {
namespace fs = std::filesystem;

namespace {

constexpr auto kGrace = std::chrono::seconds(2);
constexpr auto kPoll = std::chrono::milliseconds(20);

bool is_pid(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c < '0' || c > '9') return false;
  return true;
}

// The executable's path; the kernel marks a replaced or deleted file.
std::string executable_of(const fs::path& proc_entry) {
  std::error_code ec;
  std::string exe = fs::read_symlink(proc_entry / "exe", ec).native();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  // The kernel adds this suffix when the file was replaced or deleted; trimming it lets such a
  // process still match its old path.
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return exe;
}

bool inside(const std::string& path, const std::string& folder) {
  // A '/' must follow the prefix: /d/node matches /d/node/bin/node, but not /d/node2/x and not
  // /d/node itself.
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Asked again before every signal, so that a number the system has given
// to another process meanwhile is left alone. A zombie has no executable.
bool runs_from(std::uint32_t pid, const std::string& root) {
  return inside(executable_of(fs::path("/proc") / std::to_string(pid)), root);
}

// The folder as the kernel names executables: absolute, links resolved.
std::string canonical_text(const fs::path& folder) {
  std::error_code ec;
  std::string root = fs::weakly_canonical(fs::absolute(folder, ec), ec).native();
  if (ec) return {};
  while (root.size() > 1 && root.ends_with('/')) root.pop_back();
  // An empty root makes the callers match nothing; a root of "/" is turned into empty as well, so
  // it never matches every process.
  return root == "/" ? std::string() : root;
}

}  // namespace

std::vector<std::uint32_t> processes_running_from(const fs::path& folder) {
  const std::string root = canonical_text(folder);
  std::vector<std::uint32_t> out;
  if (root.empty()) return out;
  std::error_code ec;
  // This process is skipped even when its own executable lies inside the folder.
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (!is_pid(name)) continue;
    const auto pid = static_cast<std::uint32_t>(std::stoul(name));
    if (pid != self && runs_from(pid, root)) out.push_back(pid);
  }
  return out;
}

void stop_processes_running_from(const fs::path& folder) {
  // root is kept for the later rechecks; processes_running_from works it out again for the first
  // scan.
  const std::string root = canonical_text(folder);
  auto pids = processes_running_from(folder);
  if (pids.empty()) return;
  for (auto pid : pids) ::kill(static_cast<pid_t>(pid), SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  auto gone = [&root](std::uint32_t pid) { return !runs_from(pid, root); };
  while (std::chrono::steady_clock::now() < deadline) {
    // Drops the processes that no longer run from the folder: ended, zombie or reused numbers.
    std::erase_if(pids, gone);
    if (pids.empty()) return;
    std::this_thread::sleep_for(kPoll);
  }
  for (auto pid : pids)
    if (runs_from(pid, root)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace mbl::platform
