#pragma once
// Who may listen on a TCP port: a probe that opens a listening socket and
// closes it again, and the processes that hold a listening socket on it.
#include <cstdint>
#include <string_view>
#include <vector>

namespace mbl::platform {

// Opens a listening TCP socket on `ip` ("::" or a dotted IPv4 address) and
// `port`, with address reuse on (a connection still closing does not keep
// the port), and closes it again. 0 on success, else the errno of the step
// that failed (EAFNOSUPPORT where the system has no IPv6, for instance).
int try_listen(std::string_view ip, std::uint16_t port);

// The processes (other than this one) holding a listening TCP socket, IPv4
// or IPv6, on `port`: the kernel's socket tables give the sockets' inodes,
// each process's open descriptors name the inodes they hold. Processes that
// may not be inspected are passed over.
std::vector<std::uint32_t> processes_listening_on(std::uint16_t port);

}  // namespace mbl::platform
