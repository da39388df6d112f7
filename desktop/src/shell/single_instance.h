#pragma once
// One launcher per user. The first start holds a lock file and listens on a
// Unix socket beside it, in a folder only the user can enter; a later start
// finds the lock taken, sends its arguments and working folder over the
// socket, waits for the first to confirm and then ends. Both sides check with
// SO_PEERCRED that the other end belongs to the same user.
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mbl::shell {

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
};

// $XDG_RUNTIME_DIR/mossbell-launcher, or /tmp/mossbell-launcher-<uid> without
// a runtime folder; created with mode 0700 and refused when it belongs to
// someone else or others may enter it.
std::expected<std::filesystem::path, std::string> instance_dir();

// Creates `dir` (mode 0700) when missing and checks that it is a real folder
// of this user that nobody else may enter.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir);

// The first instance's side: runs `on_handover` on a listener thread of its
// own for every later start, until destroyed.
class InstanceServer {
 public:
  using OnHandover = std::function<void(Handover)>;
  InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path, OnHandover cb);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

 private:
  void serve();
  void answer(int conn);

  int lock_fd_;
  int listen_fd_;
  int wake_fd_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  OnHandover on_handover_;
  std::thread thread_;
};

struct Claim {
  // Set for the first instance; empty when this start handed over.
  std::unique_ptr<InstanceServer> server;
};

// Takes the lock in `dir` or hands `mine` to the instance that holds it.
// An error means neither was possible (the caller runs without hand-over).
std::expected<Claim, std::string> claim_instance(const std::filesystem::path& dir,
                                                 const Handover& mine,
                                                 InstanceServer::OnHandover on_handover);

}  // namespace mbl::shell
