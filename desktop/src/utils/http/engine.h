#pragma once
// The transfer thread behind every Client: one curl multi handle driven on a
// thread of its own. Tasks never call curl; they queue commands here and
// sleep on the request's WakeSignal. The thread runs while any client or
// response exists.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/http/client.h"

namespace mbl::http {

// One request. Fields below `mu` are shared between the transfer thread and
// the task that owns the response; the others belong to the transfer thread.
struct Transfer {
  Transfer(Request r, ClientOptions o, std::shared_ptr<WakeSignal> s)
      : url(std::move(r.url)), method(std::move(r.method)), request_header_list(std::move(r.headers)),
        request_body(std::move(r.body)), options(std::move(o)), signal(std::move(s)) {}
  ~Transfer();

  const std::string url;
  const std::string method;
  const HeaderList request_header_list;
  const std::optional<std::string> request_body;  // curl reads it while sending
  const ClientOptions options;
  const std::shared_ptr<WakeSignal> signal;

  CURL* easy = nullptr;
  curl_slist* request_headers = nullptr;
  char curl_error[CURL_ERROR_SIZE] = {};
  std::chrono::steady_clock::time_point last_activity;
  long block_status = 0;  // status of the answer whose headers are arriving
  HeaderList block_headers;

  mutable std::mutex mu;
  HeadState head = HeadState::pending;
  long status = 0;
  HeaderList headers;
  bool redirected = false;
  std::string body;  // arrived, not yet read
  bool paused = false;
  bool resume_asked = false;
  bool finished = false;
  std::string error;  // set together with finished on failure
};

// Sets the request's options and callbacks on its fresh easy handle.
bool configure_transfer(Transfer& t);

class Engine {
 public:
  // The running engine, started when none runs.
  static std::shared_ptr<Engine> acquire();
  ~Engine();

  void add(std::shared_ptr<Transfer> transfer);
  void resume(std::shared_ptr<Transfer> transfer);
  void drop(std::shared_ptr<Transfer> transfer);

  bool usable() const { return multi_ != nullptr; }

 private:
  Engine();
  enum class Op { add, resume, drop };
  void post(Op op, std::shared_ptr<Transfer> transfer);
  void run();
  void run_commands();
  void collect_finished();
  void end_stalled();
  void remove(CURL* easy);

  CURLM* multi_ = nullptr;
  std::mutex mu_;
  std::vector<std::pair<Op, std::shared_ptr<Transfer>>> commands_;
  std::atomic<bool> stop_{false};
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;
  std::thread thread_;
};

// Most bytes held for a reader that is behind; the transfer pauses beyond.
inline constexpr std::size_t kMaxBufferedBody = 4u << 20;

}  // namespace mbl::http
