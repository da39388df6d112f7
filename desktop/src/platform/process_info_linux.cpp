/*
 * Reads what /proc reports about any process and ends a process it did not start. `process_info`
 * gathers one process's owner, executable, working folder, short name and arguments from
 * `/proc/<pid>`. `end_process` holds the target with a pidfd for the whole sequence: first the
 * check, then TERM, then a bounded wait, then KILL. Signals and the wait go through that pidfd
 * rather than the bare id.
 */
#include "platform/process_info.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace mbl::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Used for both waits, so a stubborn process can take up to twice this before `end_process`
// returns.
constexpr auto kGrace = 2s;

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The trailing NUL of `cmdline` adds no empty entry: "a\0b\0" gives {"a", "b"}, and empty text
// gives an empty list.
std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

int open_pidfd(std::uint32_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

bool send(int pidfd, int signal) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// A pidfd turns readable when its process has ended.
bool ended_within(int pidfd, std::chrono::milliseconds limit) {
  pollfd entry{pidfd, POLLIN, 0};
  // `poll` answers 1 only when the descriptor turned readable; 0 on timeout and -1 on error both
  // count as not ended.
  return ::poll(&entry, 1, static_cast<int>(limit.count())) == 1;
}

}  // namespace

std::optional<ProcessInfo> process_info(std::uint32_t pid) {
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  struct stat st {};
  // The owner of the `/proc/<pid>` folder is taken as the process's user.
  if (::stat(proc.c_str(), &st) != 0) return std::nullopt;
  ProcessInfo info;
  info.uid = st.st_uid;
  std::error_code ec;
  info.exe = fs::read_symlink(proc / "exe", ec);
  // An unreadable `exe` link makes the whole lookup fail, unlike `cwd`, which is simply left
  // empty.
  if (ec) return std::nullopt;
  info.cwd = fs::read_symlink(proc / "cwd", ec);
  info.name = read_whole(proc / "comm");
  if (info.name.ends_with('\n')) info.name.pop_back();
  info.args = split_at_nul(read_whole(proc / "cmdline"));
  return info;
}

std::uint32_t current_user() { return ::geteuid(); }

bool end_process(std::uint32_t pid, const std::function<bool()>& still_same) {
  const int pidfd = open_pidfd(pid);
  if (pidfd < 0) return false;
  bool ended = false;
  if (still_same() && send(pidfd, SIGTERM)) {
    ended = true;
    if (!ended_within(pidfd, std::chrono::duration_cast<std::chrono::milliseconds>(kGrace)) &&
        send(pidfd, SIGKILL))
      ended_within(pidfd, std::chrono::duration_cast<std::chrono::milliseconds>(kGrace));
  }
  ::close(pidfd);
  // True once TERM was delivered, whether or not the process then ended within either wait.
  return ended;
}

}  // namespace mbl::platform
