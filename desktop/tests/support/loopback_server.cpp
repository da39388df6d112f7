#include "support/loopback_server.h"

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>
#include <strings.h>

#include "types/json.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace mbl::testing {

struct LoopbackServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable released_cv;
  bool released = false;
  std::map<std::string, Route> routes;
  std::vector<SeenRequest> seen;

  // Sleeps for `d`, or less when the server is released. True when released.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    // The predicate makes this return true at once when the server was released before the call.
    return released_cv.wait_for(lock, d, [this] { return released; });
  }
  void wait_for_release() {
    std::unique_lock lock(mu);
    released_cv.wait(lock, [this] { return released; });
  }
};

namespace {

// Writes body[offset...] in pieces until `limit`; false when the
// connection went away or the server was released meanwhile.
template <class State>
bool send_pieces(State& st, const Route& r, const std::string& body, std::size_t offset,
                 std::size_t limit, httplib::DataSink& sink) {
  while (offset < limit) {
    // For a 10-byte body with piece_size 4, this writes 4, 4 and then 2 bytes.
    const std::size_t n = std::min(r.piece_size, limit - offset);
    if (!sink.write(body.data() + offset, n)) return false;
    offset += n;
    // There is no pause after the last piece. A pause cut short by release ends the body where it
    // is.
    if (r.piece_delay.count() > 0 && offset < limit && st.pause(r.piece_delay)) return false;
  }
  return true;
}

}  // namespace

Route ok_route(std::string body) {
  Route r;
  r.body = std::move(body);
  return r;
}

Route status_route(int status, std::string body) {
  Route r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Route redirect_route(std::string location, int status) {
  Route r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

LoopbackServer::LoopbackServer() : state_(std::make_shared<State>()) {
  // The handlers hold a plain pointer: the server they belong to is part of
  // the state and is stopped before the state goes.
  State* st = state_.get();
  // Each response that streams slowly or stalls holds a pool thread, so the pool has 48 threads to
  // serve many such responses at once.
  st->server.new_task_queue = [] { return new httplib::ThreadPool(48); };
  st->server.set_keep_alive_max_count(4);
  // The pattern accepts every path; the route is then looked up by the exact req.path.
  st->server.Get(".*", [st](const httplib::Request& req, httplib::Response& res) {
    std::optional<Route> found;
    {
      std::lock_guard hold(st->mu);
      SeenRequest seen{req.path, {}};
      // A header repeated in the request keeps only its last value.
      for (const auto& [k, v] : req.headers) seen.headers[k] = v;
      st->seen.push_back(std::move(seen));
      // The route is copied under the lock, so a test may replace it while this request is still
      // being served.
      if (auto it = st->routes.find(req.path); it != st->routes.end()) found = it->second;
    }
    if (!found) {
      res.status = 404;
      res.set_content("no such route", "text/plain");
      return;
    }
    Route r = std::move(*found);
    // The head delay comes before the status and headers are sent, and release ends it early.
    if (r.head_delay.count() > 0) st->pause(r.head_delay);
    res.status = r.status;
    // A route's own Content-Type replaces the default one, never joins it.
    std::string content_type = "application/octet-stream";
    for (const auto& [k, v] : r.headers) {
      if (::strcasecmp(k.c_str(), "Content-Type") == 0)
        content_type = v;
      else
        res.set_header(k, v);
    }
    // The body is shared with the stream callback rather than copied into it, because httplib
    // calls providers after this handler has returned.
    auto body = std::make_shared<std::string>(r.gzip ? gzip_bytes(r.body) : r.body);
    if (r.gzip) res.set_header("Content-Encoding", "gzip");
    // Bytes actually sent: the whole body, or less when the route cuts it
    // off or announces more than it has.
    const std::size_t announced = r.declared_length.value_or(body->size());
    std::size_t sendable = std::min(announced, body->size());
    if (r.cut != Route::Cut::none) sendable = std::min(sendable, r.cut_after);
    // For a 100-byte body with declared_length 150, announced is 150 and sendable 100, so complete
    // is false. Cutting after 40 makes sendable 40.
    const bool complete = r.cut == Route::Cut::none && sendable == announced;
    auto stream = [st, r, body, sendable, complete](std::size_t offset, httplib::DataSink& sink) {
      if (!send_pieces(*st, r, *body, offset, sendable, sink)) return false;
      if (r.cut == Route::Cut::stall) st->wait_for_release();
      // A false return makes httplib end the connection, which is how short bodies, cuts and
      // released stalls end.
      return complete;
    };
    if (!r.chunked && announced == 0) {
      // A provider of length 0 would be read until it says it is done.
      res.set_content(std::string(), content_type);
    } else if (r.chunked) {
      res.set_chunked_content_provider(content_type,
                                       [stream](std::size_t offset, httplib::DataSink& sink) {
                                         if (!stream(offset, sink)) return false;
                                         // done() ends the chunked body, and it is reached only
                                         // when the whole body was sent.
                                         sink.done();
                                         return true;
                                       });
    } else {
      res.set_content_provider(announced, content_type,
                               [stream](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return stream(offset, sink);
                               });
    }
  });
  // Binding comes before listening, so the port is known when the constructor returns.
  st->port = st->server.bind_to_any_port("127.0.0.1");
  if (st->port <= 0) throw std::runtime_error("loopback server: no port");
  // The constructor then waits until listening has begun, so tests can connect at once.
  st->thread = std::thread([st] { st->server.listen_after_bind(); });
  while (!st->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  // Releasing first makes handlers waiting in a pause or stall return, so stop() can finish.
  release();
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int LoopbackServer::port() const { return state_->port; }

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + path;
}

void LoopbackServer::route(const std::string& path, Route route) {
  std::lock_guard hold(state_->mu);
  // This replaces any earlier route for the same path.
  state_->routes[path] = std::move(route);
}

std::vector<SeenRequest> LoopbackServer::requests() const {
  std::lock_guard hold(state_->mu);
  return state_->seen;
}

std::vector<std::string> LoopbackServer::request_paths() const {
  std::vector<std::string> out;
  for (const auto& r : requests()) out.push_back(r.path);
  return out;
}

void LoopbackServer::release() {
  {
    std::lock_guard hold(state_->mu);
    state_->released = true;
  }
  state_->released_cv.notify_all();
}

std::string accelerator_list_reply(std::uint32_t code,
                                   const std::vector<std::pair<std::string, std::uint32_t>>& items) {
  Json data = Json::array();
  for (const auto& [url, latency] : items)
    data.push_back({{"url", url}, {"server", "s"}, {"ip", "127.0.0.1"}, {"location", "here"},
                    {"latency", latency}, {"speed", 1.5}, {"tag", "t"}});
  // The reply holds a code, a message and one entry per (url, latency) pair; every other field has
  // a fixed value.
  return Json{{"code", code}, {"msg", "ok"}, {"data", data}}.dump();
}

int unused_loopback_port() {
  // The probe server is destroyed on return, so its port is free again unless something else takes
  // it.
  LoopbackServer probe;
  return probe.port();
}

std::string gzip_bytes(const std::string& data) {
  // libarchive's raw format with its gzip filter writes a plain .gz stream.
  std::string out(data.size() + 1024, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  const bool ok = archive_write_add_filter_gzip(a) == ARCHIVE_OK &&
                  archive_write_set_format_raw(a) == ARCHIVE_OK &&
                  archive_write_open_memory(a, out.data(), out.size(), &used) == ARCHIVE_OK &&
                  archive_write_header(a, e) == ARCHIVE_OK &&
                  archive_write_data(a, data.data(), data.size()) ==
                      static_cast<la_ssize_t>(data.size()) &&
                  archive_write_close(a) == ARCHIVE_OK;
  // Both objects are freed before the check, so a failure throws without leaking them.
  archive_entry_free(e);
  archive_write_free(a);
  if (!ok) throw std::runtime_error("gzip_bytes failed");
  // `used` counts the bytes written, so the spare tail is cut off.
  out.resize(used);
  return out;
}

}  // namespace mbl::testing
