#pragma once
// Before a runtime folder is replaced, the processes that run a program
// from it are ended: only those whose executable lies inside that folder,
// never every node or git of the user.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mbl::platform {

// The processes (other than this one) whose executable file lies inside
// `folder`. Processes that may not be inspected are passed over.
std::vector<std::uint32_t> processes_running_from(const std::filesystem::path& folder);

// Ends those processes: TERM, then KILL for any still there after a short
// grace time. Blocks until they are gone or the grace time is over; never fails.
void stop_processes_running_from(const std::filesystem::path& folder);

}  // namespace mbl::platform
