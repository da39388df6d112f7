#pragma once
// An HTTP server on 127.0.0.1 with an ephemeral port for tests that need a
// peer: mirrors that answer, refuse, stall, break off or dawdle, redirects,
// gzip bodies, the accelerator-list service. Routes match the request path
// exactly (the query is not part of it), so an accelerator prefix such as
// url("/accel/") is served by routes named "/accel/<full address>".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mbl::testing {

struct Route {
  int status = 200;
  std::string body;
  // A Content-Type among them replaces the default application/octet-stream.
  std::vector<std::pair<std::string, std::string>> headers;
  // Content-Length to announce instead of the body's real size (a lying
  // server); ignored when `chunked`.
  std::optional<std::size_t> declared_length;
  // Chunked transfer coding: no Content-Length at all.
  bool chunked = false;
  // The body goes out gzip-compressed with "Content-Encoding: gzip".
  bool gzip = false;
  // Sent in pieces of this size, with a pause between pieces.
  std::size_t piece_size = 16 * 1024;
  std::chrono::milliseconds piece_delay{0};
  // Waits this long before answering at all.
  std::chrono::milliseconds head_delay{0};
  // After `cut_after` body bytes: keep the connection open and send
  // nothing more (stall), or close it (abort).
  enum class Cut { none, stall, abort };
  Cut cut = Cut::none;
  std::size_t cut_after = 0;
};

struct SeenRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names as sent
};

// Shorthands for the usual routes.
Route ok_route(std::string body);
Route status_route(int status, std::string body = {});
Route redirect_route(std::string location, int status = 302);

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "") const;

  // Adds or replaces the route for `path`. Unknown paths answer 404.
  void route(const std::string& path, Route route);

  // Every request so far, in the order they arrived.
  std::vector<SeenRequest> requests() const;
  std::vector<std::string> request_paths() const;

  // Lets stalled and waiting answers end now (the destructor does it too).
  void release();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A body of the accelerator-list service (its route is "<base>/github"):
// {"code":code,"msg":"ok","data":[...]} with one item per (url, latency).
std::string accelerator_list_reply(std::uint32_t code,
                                   const std::vector<std::pair<std::string, std::uint32_t>>& items);

// A loopback port on which nothing listens (connections are refused).
int unused_loopback_port();

// Gzip of `data` (for a route whose body is already compressed, or for a
// body that claims gzip but is not).
std::string gzip_bytes(const std::string& data);

}  // namespace mbl::testing
