/*
 * Checks whether a TCP port can be listened on and finds which processes listen on it, using Linux
 * sockets and /proc. try_listen parses the address text into the matching socket address and hands
 * it to listen_on, which binds, listens and closes at once. processes_listening_on collects the
 * inodes of LISTEN sockets on the port from /proc/net/tcp and /proc/net/tcp6. It then walks every
 * numeric /proc entry, matching its descriptor links against those inodes. Inodes stay as text, so
 * they compare directly with the digits inside the link text.
 */
#include "platform/tcp_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace mbl::platform {
namespace {

namespace fs = std::filesystem;

// The state column of /proc/net/tcp for a listening socket.
constexpr std::string_view kListen = "0A";

int listen_on(int family, const sockaddr* address, socklen_t length) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A failed socket call returns its errno directly; EAFNOSUPPORT shows up here on a system
  // without IPv6.
  if (fd < 0) return errno;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int error = 0;
  // errno is saved before close, which could overwrite it.
  if (::bind(fd, address, length) != 0 || ::listen(fd, 1) != 0) error = errno;
  ::close(fd);
  return error;
}

// Inodes of the listening sockets on `port` in one table: lines of
// "sl local_address rem_address st ... inode", the address as HEX:HEXPORT.
void listening_inodes(const char* table, std::uint16_t port, std::set<std::string>& out) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // Lines with fewer than ten fields are skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode))
      continue;
    // The port is the hex after the last colon. Example: "0100007F:1F90" gives 0x1F90 = 8080.
    const auto colon = local.rfind(':');
    if (colon == std::string::npos || state != kListen) continue;
    if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) out.insert(inode);
  }
}

bool holds_any(const fs::path& process, const std::set<std::string>& inodes) {
  std::error_code ec;
  // With the error_code form, a process that has exited, or whose descriptors may not be read,
  // just ends the walk with false instead of throwing.
  for (fs::directory_iterator it(process / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    // Example: "socket:[12345]" has 14 characters, and substr(8, 5) yields "12345". A link that
    // cannot be read fails the !ec test and does not match.
    const std::string target = fs::read_symlink(it->path(), ec).native();
    // "socket:[12345]"
    if (!ec && target.starts_with("socket:[") && target.ends_with(']') &&
        inodes.contains(target.substr(8, target.size() - 9)))
      return true;
  }
  return false;
}

// Only all-digit names are process directories; entries such as "self" or "net" are passed over.
bool is_pid(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int try_listen(std::string_view ip, std::uint16_t port) {
  const std::string text(ip);
  // A colon marks IPv6 text. Unparsable text of either family gives EINVAL, and no socket is
  // opened.
  if (text.find(':') != std::string::npos) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    if (::inet_pton(AF_INET6, text.c_str(), &address.sin6_addr) != 1) return EINVAL;
    return listen_on(AF_INET6, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return EINVAL;
  return listen_on(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

std::vector<std::uint32_t> processes_listening_on(std::uint16_t port) {
  std::set<std::string> inodes;
  listening_inodes("/proc/net/tcp", port, inodes);
  listening_inodes("/proc/net/tcp6", port, inodes);
  std::vector<std::uint32_t> out;
  // With no listening socket found, /proc is not walked at all.
  if (inodes.empty()) return out;
  // The process's own id, as text, so the walk can leave this process out.
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (is_pid(name) && name != self && holds_any(it->path(), inodes))
      out.push_back(static_cast<std::uint32_t>(std::strtoul(name.c_str(), nullptr, 10)));
  }
  return out;
}

}  // namespace mbl::platform
