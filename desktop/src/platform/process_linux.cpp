#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/process.h"
#include "platform/thread_failure.h"
#include "platform/utf8.h"

extern char** environ;

namespace mbl::platform {
namespace {

namespace fs = std::filesystem;

std::string system_error_text(int error) { return std::system_category().message(error); }

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  // Close-on-exec on both ends: only the descriptor dup'ed onto the child's
  // standard stream survives the exec, so no child ever holds a copy of
  // another child's pipe (which would keep that pipe open forever).
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

std::string_view variable_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> env;
  for (char** p = environ; p && *p; ++p) env.emplace_back(*p);
  for (const auto& [name, value] : command.env) {
    std::erase_if(env, [&](const std::string& e) { return variable_name(e) == name; });
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

std::optional<std::string_view> find_variable(const std::vector<std::string>& env,
                                              std::string_view name) {
  for (const auto& entry : env) {
    if (variable_name(entry) == name) return std::string_view(entry).substr(name.size() + 1);
  }
  return std::nullopt;
}

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/usr/bin:/bin";
  std::string value(size, '\0');
  ::confstr(_CS_PATH, value.data(), size);
  value.resize(size - 1);
  return value;
}

// Empty entries (which a shell would read as the current folder) are skipped
// on purpose: a program is never picked up from wherever we happen to be.
std::optional<fs::path> search_path_list(std::string_view name, std::string_view list) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    const auto colon = list.find(':');
    const auto dir = list.substr(0, colon);
    if (!dir.empty()) {
      fs::path candidate = fs::path(dir) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

std::expected<fs::path, std::string> resolve_program(const Command& command,
                                                     const std::vector<std::string>& env) {
  if (command.program.find('/') != std::string::npos) {
    // A relative path means relative to the launcher's folder, not to the
    // child's working folder.
    std::error_code ec;
    auto path = fs::absolute(command.program, ec);
    if (ec) return std::unexpected(ec.message());
    return path;
  }
  const auto path_list = find_variable(env, "PATH");
  const std::string fallback = path_list ? std::string() : default_search_path();
  auto found = search_path_list(command.program, path_list ? *path_list : fallback);
  if (!found) return std::unexpected(system_error_text(ENOENT));
  return *found;
}

// posix_spawn's attribute and file-action objects, released in every case.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
};

struct Started {
  pid_t pid = -1;
  Fd out;
  Fd err;
};

// One standard stream of the child. A piped output keeps the parent's read
// end in `parent_end`.
std::expected<void, std::string> setup_stream(SpawnSetup& setup, int target, Stdio mode,
                                              Fd& parent_end, std::vector<Fd>& child_ends) {
  switch (mode) {
    case Stdio::inherit:
      return {};
    case Stdio::null:
      ::posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                         target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
      return {};
    case Stdio::pipe: {
      auto pipe = make_pipe();
      if (!pipe) return std::unexpected(pipe.error());
      if (target == STDIN_FILENO) {
        // Nothing is ever written to a child: its input pipe is closed at
        // once, so the child reads end-of-file. This also means we never
        // write to a pipe whose reader is gone, so SIGPIPE cannot hit us.
        ::posix_spawn_file_actions_adddup2(&setup.actions, pipe->read.get(), target);
        child_ends.push_back(std::move(pipe->read));
      } else {
        ::posix_spawn_file_actions_adddup2(&setup.actions, pipe->write.get(), target);
        child_ends.push_back(std::move(pipe->write));
        parent_end = std::move(pipe->read);
      }
      return {};
    }
  }
  return {};
}

// The extra descriptors, each copied first above every number a child
// gets, so that giving one its number never overwrites another still to be
// given. Answers the highest number the child gets.
std::expected<int, std::string> give_extra_fds(SpawnSetup& setup,
                                               const std::vector<std::pair<int, int>>& extra_fds,
                                               std::vector<Fd>& sources) {
  constexpr int kAboveChildNumbers = 64;
  int highest = STDERR_FILENO;
  for (const auto& [ours, theirs] : extra_fds) {
    if (theirs <= STDERR_FILENO || theirs >= kAboveChildNumbers)
      return std::unexpected("descriptor number " + std::to_string(theirs) + " cannot be given");
    Fd copy(::fcntl(ours, F_DUPFD_CLOEXEC, kAboveChildNumbers));
    if (!copy) return std::unexpected(system_error_text(errno));
    ::posix_spawn_file_actions_adddup2(&setup.actions, copy.get(), theirs);
    sources.push_back(std::move(copy));
    highest = std::max(highest, theirs);
  }
  return highest;
}

std::expected<Started, std::string> start_process(const Command& command, bool detached) {
  const auto env = child_environment(command);
  auto program = resolve_program(command, env);
  if (!program) return std::unexpected(program.error());

  SpawnSetup setup;
  // Own process group (so the whole tree can be ended at once), no blocked
  // signals and default dispositions: an ignored SIGPIPE or a mask set by
  // one of our threads would otherwise be inherited across exec.
  ::posix_spawnattr_setflags(&setup.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(&setup.attr, 0);
  sigset_t signals;
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&setup.attr, &signals);
  ::sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(&setup.attr, &signals);

  // A detached child has no readers: its piped output goes nowhere instead.
  auto output_mode = [&](Stdio mode) {
    return detached && mode == Stdio::pipe ? Stdio::null : mode;
  };
  Started started;
  Fd unused_stdin;
  std::vector<Fd> child_ends;
  if (auto r = setup_stream(setup, STDIN_FILENO, command.stdin_mode, unused_stdin, child_ends); !r)
    return std::unexpected(r.error());
  if (auto r = setup_stream(setup, STDOUT_FILENO, output_mode(command.stdout_mode), started.out,
                            child_ends);
      !r)
    return std::unexpected(r.error());
  if (auto r = setup_stream(setup, STDERR_FILENO, output_mode(command.stderr_mode), started.err,
                            child_ends);
      !r)
    return std::unexpected(r.error());
  std::vector<Fd> extra_sources;
  auto extras = give_extra_fds(setup, command.extra_fds, extra_sources);
  if (!extras) return std::unexpected(extras.error());
  if (command.cwd)
    ::posix_spawn_file_actions_addchdir_np(&setup.actions, command.cwd->c_str());
  // Descriptors that some library opened without close-on-exec must not
  // reach the child either.
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, *extras + 1);

  std::vector<std::string> arg_texts;
  arg_texts.reserve(command.args.size() + 1);
  arg_texts.push_back(command.program);
  arg_texts.insert(arg_texts.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : arg_texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const int rc = ::posix_spawn(&started.pid, program->c_str(), &setup.actions, &setup.attr,
                               argv.data(), envp.data());
  if (rc != 0) return std::unexpected(system_error_text(rc));
  return started;
}

void read_all(int fd, const std::function<void(std::string_view)>& consume) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    consume(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

// Splits a stream into lines and hands each to the handler. The stream is
// read to its end whatever the handler does, so a child never blocks on a
// full pipe because of us.
void read_lines(Fd fd, LineHandler handler) {
  bool reported = false;
  auto deliver = [&](std::string_view line) {
    if (!handler) return;
    try {
      handler(to_utf8_lossy(line));
    } catch (...) {
      if (!reported) report_thread_failure(std::current_exception());
      reported = true;
    }
  };
  std::string pending;
  read_all(fd.get(), [&](std::string_view chunk) {
    std::size_t scan_from = pending.size();
    pending.append(chunk);
    std::size_t start = 0;
    for (auto end = pending.find('\n', scan_from); end != std::string::npos;
         end = pending.find('\n', start)) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      deliver(line);
      start = end + 1;
    }
    pending.erase(0, start);
  });
  if (!pending.empty()) deliver(pending);
}

std::optional<int> exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

// A pidfd of our own, not yet reaped child: it names that very process.
Fd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // The kernel sets close-on-exec on it.
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return Fd();
#endif
}

// The shared state of a started child: reaping happens exactly once, and
// signals are only sent while the pid is still ours (not yet reaped), so a
// recycled pid is never hit.
class ChildState : public ProcessGroup {
 public:
  ChildState(pid_t pid, bool end_group_on_exit, Fd pidfd = Fd())
      : pid_(pid), end_group_on_exit_(end_group_on_exit), pidfd_(std::move(pidfd)) {}

  pid_t pid() const { return pid_; }
  std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }
  int exit_fd() const { return pidfd_.get(); }
  void add_reader(std::thread reader) { readers_.push_back(std::move(reader)); }

  std::optional<int> wait() {
    std::lock_guard waiting(wait_mutex_);
    if (finished_) return exit_code_;
    // Wait without reaping, then reap under the signal lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
      std::lock_guard hold(signal_mutex_);
      // The ended child still holds its id, so the group is still its own.
      if (end_group_on_exit_) kill_process_tree(id());
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      exit_code_ = exit_code_of(status);
    }
    for (auto& reader : readers_) reader.join();
    finished_ = true;
    return exit_code_;
  }

  bool finished() {
    std::lock_guard waiting(wait_mutex_);
    return finished_;
  }

  void kill() {
    std::lock_guard hold(signal_mutex_);
    if (!reaped_) ::kill(pid_, SIGKILL);
  }

  void end() override {
    std::lock_guard hold(signal_mutex_);
    if (!reaped_) kill_process_tree(id());
  }

 private:
  const pid_t pid_;
  const bool end_group_on_exit_;
  const Fd pidfd_;
  std::vector<std::thread> readers_;
  std::mutex wait_mutex_;
  std::mutex signal_mutex_;
  bool reaped_ = false;
  bool finished_ = false;
  std::optional<int> exit_code_;
};

class LinuxChild : public Child {
 public:
  explicit LinuxChild(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}
  ~LinuxChild() override {
    // Nobody waits for it: reap it and join its readers in the background,
    // so neither a zombie nor an unjoined thread is left behind.
    if (!state_->finished()) std::thread([state = state_] { state->wait(); }).detach();
  }

  std::uint32_t pid() const override { return state_->id(); }
  std::optional<int> wait() override { return state_->wait(); }
  void kill_tree() override { state_->end(); }
  void kill() override { state_->kill(); }
  int exit_fd() const override { return state_->exit_fd(); }
  std::shared_ptr<ProcessGroup> group() override { return state_; }

 private:
  std::shared_ptr<ChildState> state_;
};

// Ends the child's group when the run is not over by its limit.
class Watchdog {
 public:
  Watchdog(pid_t group, std::optional<std::chrono::milliseconds> limit) {
    if (limit) thread_ = std::thread([this, group, limit] { watch(group, *limit); });
  }
  ~Watchdog() { stop(); }
  // Ends the watch; answers whether the limit had ended the group.
  bool stop() {
    {
      std::lock_guard hold(mu_);
      over_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  void watch(pid_t group, std::chrono::milliseconds limit) {
    std::unique_lock hold(mu_);
    if (cv_.wait_for(hold, limit, [this] { return over_; })) return;
    fired_ = true;
    hold.unlock();
    kill_process_tree(static_cast<std::uint32_t>(group));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool over_ = false;
  bool fired_ = false;
  std::thread thread_;
};

std::expected<Output, std::string> capture(const Command& command,
                                           std::optional<std::chrono::milliseconds> limit) {
  auto started = start_process(command, false);
  if (!started) return std::unexpected(started.error());
  ChildState state(started->pid, command.end_group_on_exit);
  // Raw bytes are kept until the end so that a character split across two
  // reads is decoded whole.
  std::string out_bytes, err_bytes;
  auto collect = [](Fd fd, std::string* into) {
    read_all(fd.get(), [into](std::string_view chunk) { into->append(chunk); });
  };
  if (started->out) state.add_reader(std::thread(collect, std::move(started->out), &out_bytes));
  if (started->err) state.add_reader(std::thread(collect, std::move(started->err), &err_bytes));
  Watchdog watchdog(started->pid, limit);
  Output output;
  output.exit_code = state.wait();
  if (watchdog.stop())
    return std::unexpected(fmt::format("{} did not end within {:g} s; its process group was ended",
                                       command.program, limit->count() / 1000.0));
  output.stdout_text = to_utf8_lossy(out_bytes);
  output.stderr_text = to_utf8_lossy(err_bytes);
  return output;
}

}  // namespace

std::expected<std::unique_ptr<Child>, std::string> spawn(const Command& command,
                                                         LineHandler on_stdout,
                                                         LineHandler on_stderr) {
  auto started = start_process(command, false);
  if (!started) return std::unexpected(started.error());
  auto state = std::make_shared<ChildState>(started->pid, command.end_group_on_exit,
                                            open_pidfd(started->pid));
  if (started->out)
    state->add_reader(std::thread(read_lines, std::move(started->out), std::move(on_stdout)));
  if (started->err)
    state->add_reader(std::thread(read_lines, std::move(started->err), std::move(on_stderr)));
  return std::make_unique<LinuxChild>(std::move(state));
}

std::expected<Output, std::string> run_and_capture(const Command& command) {
  return capture(command, std::nullopt);
}

std::expected<Output, std::string> run_and_capture(const Command& command,
                                                   std::chrono::milliseconds limit) {
  return capture(command, limit);
}

std::expected<void, std::string> spawn_detached(const Command& command) {
  auto started = start_process(command, true);
  if (!started) return std::unexpected(started.error());
  std::thread([pid = started->pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const char* list = std::getenv("PATH");
  const std::string paths = list ? std::string(list) : default_search_path();
  return search_path_list(name, paths);
}

}  // namespace mbl::platform
