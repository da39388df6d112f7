#pragma once
// An HTTPS server on 127.0.0.1 whose certificate nobody trusts: a key and a
// self-signed certificate for 127.0.0.1 made at start. Clients that check
// their peer must refuse it; `get_unchecked` shows the server itself works.
#include <memory>
#include <optional>
#include <string>

namespace mbl::testing {

class SelfSignedTlsServer {
 public:
  // Serves "ok" at every GET path.
  SelfSignedTlsServer();
  ~SelfSignedTlsServer();
  SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
  SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

  // "https://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  // Requests that got past the handshake so far.
  int requests_served() const;
  // The body at `path`, fetched without checking the certificate.
  std::optional<std::string> get_unchecked(const std::string& path) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mbl::testing
