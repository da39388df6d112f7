/*
 * A blocking HTTP proxy that gives each connection its own thread. The accept thread starts a
 * thread per client. That thread reads the request head, records its request line and connects to
 * the loopback target, then copies bytes both ways on two threads until both directions end. All
 * the threads share one LoopbackProxyState guarded by its mutex, which holds the recorded lines,
 * the connection threads and the sockets still open. The threads refer to the state by reference,
 * and the destructor joins every one of them, so the state outlives them all.
 */
#include "support/loopback_proxy.h"

#include <asio.hpp>

#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace mbl::testing {

using asio::ip::tcp;

struct LoopbackProxyState {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread accept_thread;

  mutable std::mutex mu;
  bool stopping = false;
  std::vector<std::string> lines;
  std::vector<std::thread> connections;
  // These are the sockets the destructor shuts down to wake threads blocked in reads on them.
  std::set<std::shared_ptr<tcp::socket>> open_sockets;

  void track(const std::shared_ptr<tcp::socket>& s) {
    std::lock_guard hold(mu);
    open_sockets.insert(s);
  }
  void untrack(const std::shared_ptr<tcp::socket>& s) {
    std::lock_guard hold(mu);
    open_sockets.erase(s);
  }
};

namespace {

struct Head {
  std::string request_line;
  std::vector<std::string> header_lines;
  std::string rest;  // bytes after the head
};

std::optional<Head> read_head(tcp::socket& socket) {
  std::string data;
  char buffer[4096];
  asio::error_code ec;
  // Reads until the blank line that ends the head. It gives up on a read error, or once more than
  // 64 KiB is buffered without that line.
  while (data.find("\r\n\r\n") == std::string::npos) {
    const auto n = socket.read_some(asio::buffer(buffer), ec);
    if (ec || data.size() > (64u << 10)) return std::nullopt;
    data.append(buffer, n);
  }
  const auto end = data.find("\r\n\r\n");
  Head head;
  // Bytes read past the head, such as a request body or the first bytes of a tunnel, are kept so
  // they can be forwarded upstream.
  head.rest = data.substr(end + 4);
  std::istringstream lines(data.substr(0, end));
  std::string line;
  std::getline(lines, head.request_line);
  // getline splits on '\n', so the '\r' of each CRLF is removed by hand.
  if (head.request_line.ends_with('\r')) head.request_line.pop_back();
  while (std::getline(lines, line)) {
    if (line.ends_with('\r')) line.pop_back();
    head.header_lines.push_back(line);
  }
  return head;
}

bool is_loopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// "host:port" into its parts; the port 80 when none is given.
std::pair<std::string, std::string> split_authority(const std::string& authority) {
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos || authority.ends_with(']')) return {authority, "80"};
  return {authority.substr(0, colon), authority.substr(colon + 1)};
}

std::shared_ptr<tcp::socket> connect_to(asio::io_context& io, const std::string& host,
                                        const std::string& port) {
  auto upstream = std::make_shared<tcp::socket>(io);
  asio::error_code ec;
  tcp::resolver resolver(io);
  // The resolver takes the IPv6 address without its brackets.
  const auto name = host == "[::1]" ? std::string("::1") : host;
  auto found = resolver.resolve(name, port, ec);
  if (ec) return nullptr;
  asio::connect(*upstream, found, ec);
  return ec ? nullptr : upstream;
}

void write_all(tcp::socket& socket, std::string_view bytes) {
  asio::error_code ec;
  // Write errors are dropped; none of the callers check them.
  asio::write(socket, asio::buffer(bytes.data(), bytes.size()), ec);
}

// Copies bytes from one socket to the other until either side ends.
void pump(tcp::socket& from, tcp::socket& to) {
  char buffer[16384];
  asio::error_code ec;
  for (;;) {
    const auto n = from.read_some(asio::buffer(buffer), ec);
    if (ec) break;
    asio::write(to, asio::buffer(buffer, n), ec);
    if (ec) break;
  }
  // Half-closing the destination lets its peer see the end of the stream. Once that side closes in
  // turn, the opposite pump's read fails too.
  to.shutdown(tcp::socket::shutdown_send, ec);
}

void relay(LoopbackProxyState& st, tcp::socket& client, const std::shared_ptr<tcp::socket>& upstream) {
  st.track(upstream);
  // Each direction blocks in its own read, so the reverse direction runs on a second thread. The
  // upstream socket is tracked so that the destructor can break both reads.
  std::thread back([&] { pump(*upstream, client); });
  pump(client, *upstream);
  back.join();
  st.untrack(upstream);
}

// "GET http://host:port/path HTTP/1.1" as the origin sees it, asked to
// close afterwards so that one connection carries one request.
std::string origin_head(const std::string& method, const std::string& path,
                        const std::string& version, const Head& head) {
  std::string out = method + " " + path + " " + version + "\r\n";
  for (const auto& line : head.header_lines) {
    // A line without ':' uses its whole text as the name.
    const auto name = line.substr(0, line.find(':'));
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Both headers are matched without regard to case, so "Proxy-Connection: keep-alive" is
    // dropped and replaced by the Connection: close line added at the end.
    if (lower == "connection" || lower == "proxy-connection") continue;
    out += line + "\r\n";
  }
  return out + "Connection: close\r\n\r\n";
}

void serve(LoopbackProxyState& st, std::shared_ptr<tcp::socket> client) {
  auto head = read_head(*client);
  if (!head) return;
  {
    std::lock_guard hold(st.mu);
    st.lines.push_back(head->request_line);
  }
  std::istringstream parts(head->request_line);
  std::string method, target, version;
  // Missing parts stay empty. An empty method is not CONNECT, and then the empty target fails the
  // scheme check with 400.
  parts >> method >> target >> version;
  const bool tunnel = method == "CONNECT";
  std::string authority = target, path = "/";
  if (!tunnel) {
    const auto scheme_end = target.find("://");
    if (scheme_end == std::string::npos) return write_all(*client, "HTTP/1.1 400 Bad Request\r\n\r\n");
    const auto rest = target.substr(scheme_end + 3);
    const auto slash = rest.find('/');
    authority = rest.substr(0, slash);
    if (slash != std::string::npos) path = rest.substr(slash);
  }
  const auto [host, port] = split_authority(authority);
  // Only loopback hosts are dialled. Any other host, or a failed connect, is answered with 502.
  auto upstream = is_loopback(host) ? connect_to(st.io, host, port) : nullptr;
  if (!upstream) return write_all(*client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
  if (tunnel)
    write_all(*client, "HTTP/1.1 200 Connection established\r\n\r\n");
  else
    write_all(*upstream, origin_head(method, path, version, *head));
  // Bytes already read past the head go upstream before the relay starts, so none of them are
  // lost.
  if (!head->rest.empty()) write_all(*upstream, head->rest);
  relay(st, *client, upstream);
}

}  // namespace

LoopbackProxy::LoopbackProxy() : state_(std::make_shared<LoopbackProxyState>()) {
  auto& st = *state_;
  // Port 0 makes the system pick a free port, which port() reads back from the acceptor.
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  st.acceptor.open(at.protocol());
  st.acceptor.set_option(tcp::acceptor::reuse_address(true));
  st.acceptor.bind(at);
  st.acceptor.listen();
  st.accept_thread = std::thread([&st] {
    for (;;) {
      auto client = std::make_shared<tcp::socket>(st.io);
      asio::error_code ec;
      st.acceptor.accept(*client, ec);
      // The lock covers the stop check and the registration together, so a connection is either
      // refused or is in open_sockets before the destructor sweeps them.
      std::lock_guard hold(st.mu);
      if (ec || st.stopping) return;
      st.open_sockets.insert(client);
      // The thread is kept for the destructor to join, and its copy of `client` keeps the socket
      // alive until serve returns.
      st.connections.emplace_back([&st, client] {
        serve(st, client);
        asio::error_code ignored;
        client->shutdown(tcp::socket::shutdown_both, ignored);
        st.untrack(client);
      });
    }
  });
}

LoopbackProxy::~LoopbackProxy() {
  auto& st = *state_;
  {
    std::lock_guard hold(st.mu);
    st.stopping = true;
    asio::error_code ignored;
    // Shutting these sockets down makes blocked reads in read_head and pump return, so every
    // connection thread can end.
    for (auto& s : st.open_sockets) s->shutdown(tcp::socket::shutdown_both, ignored);
  }
  // A blocked accept wakes for one more connection, then sees the stop.
  asio::error_code ignored;
  tcp::socket wake(st.io);
  wake.connect(st.acceptor.local_endpoint(ignored), ignored);
  st.accept_thread.join();
  // The acceptor is closed only after the accept thread has ended, so no accept call is still
  // using it.
  st.acceptor.close(ignored);
  // Once the accept thread has ended nothing adds to `connections`, so the list is read here
  // without the lock.
  for (auto& t : st.connections) t.join();
}

int LoopbackProxy::port() const { return state_->acceptor.local_endpoint().port(); }

std::string LoopbackProxy::address() const { return "127.0.0.1:" + std::to_string(port()); }

std::vector<std::string> LoopbackProxy::request_lines() const {
  std::lock_guard hold(state_->mu);
  return state_->lines;
}

}  // namespace mbl::testing
