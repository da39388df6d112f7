#pragma once
// The one HTTP client of the launcher: its own requests (downloads, the
// accelerator list, probes) and the page's fetch facility alike. Every
// request follows up to 10 redirects (unless its options say otherwise)
// over http and https only, sends Accept "*/*" (unless the request names its
// own) and Accept-Encoding "gzip" (a gzip answer is decoded before the caller
// sees it) and takes its proxy from the standard environment variables, else
// from the user's Internet Settings (see proxy.h), unless its options name
// one or none; the user's networkProxy setting is meant for the MossBell
// server, never for these requests.
//
// The transfers themselves run on one thread of the HTTP layer, so a task
// that awaits a response or its body never blocks a worker of the runtime.
// A response is handed out as soon as the status and headers of the final
// answer have arrived; its body is then read piece by piece. Dropping a
// response drops its request at once.
//
// Failures read as short texts: "builder error", "error sending request for
// url (…)", "request or response body error for url (…)", "error decoding
// response body", "error following redirect for url (…)"; a time limit or a
// stall adds what happened after a colon.
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/http/proxy.h"
#include "utils/http/wake_signal.h"

namespace mbl::http {

// Also the text for a body that is not the record the caller expected.
inline constexpr std::string_view kDecodingError = "error decoding response body";

struct ClientOptions {
  // Empty: the request carries no User-Agent header.
  std::string user_agent;
  // From the start of a request to the end of its body.
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::chrono::milliseconds> connect_timeout;
  // A request that receives nothing for this long (while the reader keeps
  // up) ends with a body or sending error that says so.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(30)};
  // The proxy when the environment names none. Left unset, build() looks it
  // up in the user's Internet Settings (which may run a short helper
  // program); one given here is used as it is.
  std::optional<ProxyRoute> proxy;
  // No proxy at all: neither the environment's nor the Internet Settings'
  // (`proxy` is then not looked at).
  bool direct = false;
  // Redirects followed before the request fails.
  long max_redirects = 10;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request. The method is sent as it stands (a GET unless named); the
// headers are added to, or replace, the client's own.
struct Request {
  std::string url;
  std::string method = "GET";
  HeaderList headers;
  std::optional<std::string> body;
};

struct Transfer;
class Engine;

enum class HeadState { pending, ready, failed };

// One piece of a body: data, nothing within the wait limit, or the end.
struct BodyPiece {
  enum class Kind { data, idle, end };
  Kind kind = Kind::end;
  std::string bytes;
};

class Response {
 public:
  Response(std::shared_ptr<Engine> engine, std::shared_ptr<Transfer> transfer);
  Response(Response&&) noexcept = default;
  Response& operator=(Response&&) noexcept;
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;
  ~Response();

  // The address that was requested (before redirects).
  const std::string& url() const;

  HeadState head_state() const;
  // The failure text once head_state() is failed.
  std::string head_error() const;
  // Waits until the final answer's status and headers are there.
  asio::awaitable<std::expected<void, std::string>> wait_head();

  // Of the final answer; valid once the head is ready.
  long status() const;
  std::optional<std::string> header(std::string_view name) const;
  // Every header of the final answer, in the order they came.
  HeaderList headers() const;
  // The length the body will have as it is read: the Content-Length header,
  // none when it is absent, unreadable, or describes an encoded body.
  std::optional<std::uint64_t> content_length() const;

  // The next piece of the body. Waits at most `max_wait` for one, so that a
  // caller can look at its cancel flag while nothing arrives.
  asio::awaitable<std::expected<BodyPiece, std::string>> read(std::chrono::milliseconds max_wait);
  // The whole body; fails when it grows beyond `max_bytes`.
  asio::awaitable<std::expected<std::string, std::string>> read_all(
      std::size_t max_bytes = 16u << 20);

 private:
  void drop();

  std::shared_ptr<Engine> engine_;
  std::shared_ptr<Transfer> transfer_;
};

class Client {
 public:
  // Fails with "builder error" when the options cannot make a valid request
  // (a User-Agent with a line break, the HTTP library unusable).
  static std::expected<Client, std::string> build(ClientOptions options = {});

  const ClientOptions& options() const { return options_; }

  // Sends a GET at once and hands back the response while its head is still
  // on the way. `signal`, when given, is raised on every progress of this
  // request (several requests may share one to be awaited together).
  // Fails only for an address that cannot be requested.
  std::expected<Response, std::string> start_get(const std::string& url,
                                                 std::shared_ptr<WakeSignal> signal = nullptr) const;

  // GET, then wait for the head of the final answer.
  asio::awaitable<std::expected<Response, std::string>> get(const std::string& url) const;

  // Any request, sent at once; fails only for an address that cannot be
  // requested or a request that cannot be built.
  std::expected<Response, std::string> start(Request request,
                                             std::shared_ptr<WakeSignal> signal = nullptr) const;
  // The request, then wait for the head of the final answer.
  asio::awaitable<std::expected<Response, std::string>> send(Request request) const;

 private:
  Client(ClientOptions options, std::shared_ptr<Engine> engine)
      : options_(std::move(options)), engine_(std::move(engine)) {}

  ClientOptions options_;
  std::shared_ptr<Engine> engine_;
};

}  // namespace mbl::http
