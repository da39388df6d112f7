#pragma once
// An HTTP proxy on 127.0.0.1 for tests that must see their requests go
// through a proxy: it forwards plain requests ("GET http://host/path") and
// tunnels CONNECT requests, and records the request line of each. It only
// ever connects to loopback addresses: any other target answers 502.
#include <memory>
#include <string>
#include <vector>

namespace mbl::testing {

struct LoopbackProxyState;

class LoopbackProxy {
 public:
  LoopbackProxy();
  ~LoopbackProxy();
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;

  int port() const;
  // "127.0.0.1:<port>".
  std::string address() const;
  // "GET http://127.0.0.1:1234/x HTTP/1.1", "CONNECT 127.0.0.1:443 HTTP/1.1", ...
  std::vector<std::string> request_lines() const;

 private:
  std::shared_ptr<LoopbackProxyState> state_;
};

}  // namespace mbl::testing
