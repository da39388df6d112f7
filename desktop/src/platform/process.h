#pragma once
// Child processes. Every child gets an argument vector (never a shell
// command line), its own process group, standard input from /dev/null
// unless asked otherwise, and the launcher's working folder unless `cwd`
// is given. Captured output is decoded as UTF-8 with invalid bytes
// replaced by U+FFFD.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mbl::platform {

// For standard input, `pipe` is an input that is closed at once (the child
// reads end-of-file): nothing is ever written to a child.
enum class Stdio { null, pipe, inherit };

struct Command {
  // A name without "/" is looked up on PATH (of the child's environment).
  std::string program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  // Applied in order over the launcher's environment: a value sets the
  // variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  Stdio stdin_mode = Stdio::null;
  Stdio stdout_mode = Stdio::pipe;
  Stdio stderr_mode = Stdio::pipe;
  // When the child ends, whatever is left of its process group is ended
  // too, before the child is reaped: until then the child's id names that
  // group and no other, so nothing it started outlives it.
  bool end_group_on_exit = false;
  // Further descriptors of ours that the child gets under its own numbers
  // (3 and up), as {ours, the child's}: a channel beside the standard
  // streams, such as a browser's debugging pipe. Ours stay open here.
  std::vector<std::pair<int, int>> extra_fds;
};

struct Output {
  // nullopt when the child was ended by a signal.
  std::optional<int> exit_code;
  std::string stdout_text;
  std::string stderr_text;
  bool success() const { return exit_code == 0; }
};

// Runs the command and waits for it. The error is the system's text when
// the program cannot be started (not found, not executable, ...).
std::expected<Output, std::string> run_and_capture(const Command& command);

// The same with a time limit: a child still running after `limit` has its
// whole process group ended, and the run fails with a text that says so.
std::expected<Output, std::string> run_and_capture(const Command& command,
                                                   std::chrono::milliseconds limit);

// Called once per line as it arrives (without the line break; a final line
// without one is delivered too). Called on a reader thread of the child.
// A "\r" before the line feed is removed; each line is decoded like captured
// output (invalid UTF-8 replaced by U+FFFD). A handler that throws is
// reported once as a crash and the stream is still read to its end.
using LineHandler = std::function<void(std::string line)>;

// The process group a spawned child leads, as others may hold it while the
// child itself has one owner.
class ProcessGroup {
 public:
  virtual ~ProcessGroup() = default;
  virtual std::uint32_t id() const = 0;
  // TERM to the whole group, then KILL after a grace time; blocks until the
  // group is gone. Acts only while its leader is not reaped (the reaping
  // waits for it), so an id the system has given to another process since
  // is never hit.
  virtual void end() = 0;
};

class Child {
 public:
  virtual ~Child() = default;
  virtual std::uint32_t pid() const = 0;
  // Blocks until the child has ended and both output streams are drained.
  virtual std::optional<int> wait() = 0;
  // Ends the child's whole process group: TERM, then KILL after a grace time.
  virtual void kill_tree() = 0;
  // Ends the child process alone (not its group) with KILL.
  virtual void kill() = 0;
  // A descriptor (a pidfd, owned by the child) that turns readable once the
  // child has ended, for awaiting that without a blocked thread; -1 where
  // the system has none.
  virtual int exit_fd() const = 0;
  // The child's group, shared with whoever else must be able to end it.
  virtual std::shared_ptr<ProcessGroup> group() = 0;
};

// Starts the command; piped output streams are read line by line on their
// own threads until they close, whatever the handlers do.
std::expected<std::unique_ptr<Child>, std::string> spawn(const Command& command,
                                                         LineHandler on_stdout = {},
                                                         LineHandler on_stderr = {});

// Starts the command and forgets it (reaped in the background). Nobody reads
// its output: piped output streams go to /dev/null instead.
std::expected<void, std::string> spawn_detached(const Command& command);

// Ends the process group led by `pid` (TERM, then KILL); nothing when it is gone.
void kill_process_tree(std::uint32_t pid);

// The first executable file of that name on PATH.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

}  // namespace mbl::platform
