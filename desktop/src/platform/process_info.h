#pragma once
// What the system says about a process that is not necessarily our child,
// and ending one such process without ever hitting another that got its id.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mbl::platform {

struct ProcessInfo {
  std::uint32_t uid = 0;  // the effective user
  std::string name;       // the short command name the system keeps
  std::filesystem::path exe;
  std::filesystem::path cwd;
  std::vector<std::string> args;  // the argument vector, program first
};

// Nothing when the process is gone or may not be inspected.
std::optional<ProcessInfo> process_info(std::uint32_t pid);

// The effective user of this process.
std::uint32_t current_user();

// Ends the process: TERM, then KILL when it is still there after a grace
// time; blocks until it is gone. The process is held by a pidfd before
// `still_same` is asked whether it is the one meant, so that an id the
// system has given to another process meanwhile is never signalled. False
// when it could not be held or `still_same` said no.
bool end_process(std::uint32_t pid, const std::function<bool()>& still_same);

}  // namespace mbl::platform
