/*
 * Keeps one launcher per user. claim_instance takes an exclusive flock on instance.lock. The
 * winner clears any old socket, binds, listens and gets an InstanceServer whose thread answers
 * connections one at a time. A loser connects, sends its arguments and working folder as JSON,
 * half-closes and waits for "ok\n". The server stops when its destructor writes to a pipe its poll
 * loop watches. It removes the socket file before it releases the lock.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "types/json.h"

namespace mbl::shell {

namespace {

// read_all refuses a message larger than 1 MiB.
constexpr std::size_t kMaxMessage = 1 << 20;
// Each wait for data in read_all, on both sides, gives up after 5 seconds without input.
constexpr int kIoTimeoutMs = 5000;
constexpr char kAck[] = "ok\n";

std::string sys_error(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A failing getsockopt counts as a stranger, as does any peer whose effective uid differs.
bool peer_is_me(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // sun_path also needs room for the NUL, so a path exactly as long as sun_path is refused. The
  // copy includes the NUL.
  if (text.size() >= sizeof addr.sun_path) return std::unexpected("socket path too long: " + text);
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// Reads until the peer closes its side, within the size and time limits.
std::optional<std::string> read_all(int fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A timeout (0) or a poll error ends the read with no message.
    if (poll(&p, 1, kIoTimeoutMs) <= 0) return std::nullopt;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // Zero bytes means the peer shut down its writing side, which ends the message.
    if (n == 0) return data;
    data.append(buf, static_cast<std::size_t>(n));
    // The check follows the append, so at most one buffer past the limit is held before failing.
    if (data.size() > kMaxMessage) return std::nullopt;
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes writing to a closed peer fail with EPIPE instead of raising SIGPIPE.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 is treated as failure, so the loop cannot spin.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string encode(const Handover& h) {
  Json doc{{"args", h.args}, {"cwd", h.cwd}};
  // The replace handler writes invalid UTF-8 in args or cwd as replacement characters instead of
  // throwing, so encoding never fails, though such bytes change.
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Parses without exceptions. Non-string args entries are dropped, and a missing or wrongly typed
// field stays empty. Only text that is not a JSON object is refused.
std::optional<Handover> decode(std::string_view text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  Handover h;
  if (auto args = doc.find("args"); args != doc.end() && args->is_array())
    for (const auto& a : *args)
      if (a.is_string()) h.args.push_back(a.get<std::string>());
  if (auto cwd = doc.find("cwd"); cwd != doc.end() && cwd->is_string()) h.cwd = cwd->get<std::string>();
  return h;
}

// The later start: deliver our arguments and wait for the confirmation.
std::expected<void, std::string> hand_over(const std::filesystem::path& socket_path,
                                           const Handover& mine) {
  auto addr = socket_address(socket_path);
  if (!addr) return std::unexpected(addr.error());
  // The first instance takes the lock a moment before it listens.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(sys_error("socket"));
    // After connecting, the client checks the peer's user and sends. It then half-closes so the
    // server's read_all sees the end, and expects exactly "ok\n". The first failing step becomes
    // the result, and fd is closed either way.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      std::expected<void, std::string> result;
      if (!peer_is_me(fd))
        result = std::unexpected("the running instance belongs to another user");
      else if (!write_all(fd, encode(mine)) || shutdown(fd, SHUT_WR) != 0)
        result = std::unexpected(sys_error("sending to the running instance"));
      else if (auto ack = read_all(fd); !ack || *ack != kAck)
        result = std::unexpected("the running instance did not confirm");
      close(fd);
      return result;
    }
    int err = errno;
    close(fd);
    // ECONNREFUSED and ENOENT are retried every 50 ms until 5 seconds have passed. Any other error
    // ends at once.
    if ((err != ECONNREFUSED && err != ENOENT) || std::chrono::steady_clock::now() > deadline) {
      // errno is restored because close may have changed it before sys_error reads it.
      errno = err;
      return std::unexpected(sys_error("connecting to the running instance"));
    }
    usleep(50 * 1000);
  }
}

}  // namespace

std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir) {
  // EEXIST is accepted, and the lstat checks below decide whether the existing entry will do.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(sys_error(dir.native()));
  struct stat st{};
  // lstat, not stat, so a symbolic link in the folder's place fails the folder check instead of
  // being followed.
  if (lstat(dir.c_str(), &st) != 0) return std::unexpected(sys_error(dir.native()));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir.native() + " is not a folder");
  if (st.st_uid != geteuid()) return std::unexpected(dir.native() + " belongs to another user");
  // Any group or other bit, such as mode 0750, is refused.
  if ((st.st_mode & 077) != 0) return std::unexpected(dir.native() + " is open to other users");
  return {};
}

std::expected<std::filesystem::path, std::string> instance_dir() {
  std::filesystem::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or empty XDG_RUNTIME_DIR is ignored like a missing one.
  if (runtime && *runtime && std::filesystem::path(runtime).is_absolute())
    dir = std::filesystem::path(runtime) / "mossbell-launcher";
  else
    dir = "/tmp/mossbell-launcher-" + std::to_string(geteuid());
  if (auto ok = ensure_private_dir(dir); !ok) return std::unexpected(ok.error());
  return dir;
}

InstanceServer::InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path,
                               OnHandover cb)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)),
      on_handover_(std::move(cb)) {
  // If pipe2 fails, both ends stay -1 and serve polls only the listening socket.
  if (pipe2(wake_fd_, O_CLOEXEC) != 0) wake_fd_[0] = wake_fd_[1] = -1;
  // The thread starts in the body, after every member it reads is set.
  thread_ = std::thread([this] { serve(); });
}

InstanceServer::~InstanceServer() {
  // One byte on the pipe makes serve's poll return and the loop end. join then waits for any
  // answer in progress, so on_handover_ does not run after the destructor returns.
  if (wake_fd_[1] >= 0) {
    char c = 0;
    (void)!write(wake_fd_[1], &c, 1);
  }
  thread_.join();
  unlink(socket_path_.c_str());
  close(listen_fd_);
  for (int fd : wake_fd_)
    if (fd >= 0) close(fd);
  close(lock_fd_);  // releases the lock last: nobody else binds the socket before
}

void InstanceServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    int n = poll(fds, wake_fd_[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    // A poll error, or input or hang-up on the wake pipe, ends the loop.
    if (n < 0 || (fds[1].revents & (POLLIN | POLLHUP))) return;
    // A wake-up without a pending connection loops back to poll.
    if (!(fds[0].revents & POLLIN)) continue;
    int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    // Connections are answered one after another on this thread, so a slow peer holds up the next.
    answer(conn);
    close(conn);
  }
}

// The acknowledgement goes out before the callback runs, so the later start can end while this one
// still handles its arguments. A stranger's message, an unreadable one or one that is not an
// object gets no reply, and its sender reports that nothing was confirmed.
void InstanceServer::answer(int conn) {
  if (!peer_is_me(conn)) return;
  auto text = read_all(conn);
  if (!text) return;
  auto handover = decode(*text);
  if (!handover) return;
  write_all(conn, kAck);
  if (on_handover_) on_handover_(std::move(*handover));
}

std::expected<Claim, std::string> claim_instance(const std::filesystem::path& dir,
                                                 const Handover& mine,
                                                 InstanceServer::OnHandover on_handover) {
  const auto lock_path = dir / "instance.lock";
  const auto socket_path = dir / "instance.sock";
  // O_NOFOLLOW refuses a symbolic link at the lock path. The lock file is never removed here; only
  // its flock is released on close.
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return std::unexpected(sys_error(lock_path.native()));
  // With LOCK_NB a held lock gives EWOULDBLOCK at once, meaning another instance runs, so this
  // start hands over. Any other flock error is returned.
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(lock_fd);
    if (err != EWOULDBLOCK) {
      errno = err;
      return std::unexpected(sys_error(lock_path.native()));
    }
    if (auto sent = hand_over(socket_path, mine); !sent) return std::unexpected(sent.error());
    // An empty Claim tells the caller that its arguments were delivered.
    return Claim{};
  }

  auto addr = socket_address(socket_path);
  if (!addr) {
    close(lock_fd);
    return std::unexpected(addr.error());
  }
  // Holding the lock, a socket file left over is from an instance that died.
  unlink(socket_path.c_str());
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
      listen(listen_fd, 8) != 0) {
    // The message is built before the closes so that errno still names the failing call.
    auto error = sys_error(socket_path.native());
    if (listen_fd >= 0) close(listen_fd);
    close(lock_fd);
    return std::unexpected(error);
  }
  // The server now owns both descriptors and closes them in its destructor.
  return Claim{std::make_unique<InstanceServer>(lock_fd, listen_fd, socket_path, std::move(on_handover))};
}

}  // namespace mbl::shell
