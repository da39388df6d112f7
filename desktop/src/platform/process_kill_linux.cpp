#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/process.h"

namespace mbl::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a group gets to end on TERM before it is killed.
constexpr auto kGrace = 2s;
constexpr auto kPollInterval = 20ms;

bool is_number(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c); });
}

// True while a process of the group is still running. A zombie does not
// count: a member that has ended but is not reaped yet (our own child,
// whose waiter reaps it) has nothing left to end.
bool group_has_running_members(pid_t group) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (!is_number(name)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (command) state ppid pgrp ...": the command may hold blanks and
    // parentheses, so the fields are read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

void kill_process_tree(std::uint32_t pid) {
  const auto group = static_cast<pid_t>(pid);
  // 0 and 1 are never one of our children, and our own group would take
  // the launcher down with it.
  if (group <= 1 || group == ::getpgrp()) return;
  if (::kill(-group, SIGTERM) != 0) return;  // no such group: nothing left
  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!group_has_running_members(group)) return;
    std::this_thread::sleep_for(kPollInterval);
  }
  ::kill(-group, SIGKILL);
}

}  // namespace mbl::platform
