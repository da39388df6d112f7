/*
 * Runs every transfer on one background thread that owns a curl multi handle. Tasks call add,
 * resume or drop. Engine::post queues these under mu_ and wakes the multi handle. Each pass of run
 * applies the queued commands, lets curl perform, collects finished transfers and ends stalled
 * ones. On that thread, on_header and on_body fill the shared fields of a Transfer under its
 * mutex, then notify its WakeSignal so the waiting task resumes. finish is the single place that
 * marks a transfer finished. configure_transfer sets up a fresh easy handle before add.
 * Engine::acquire hands out the same engine while any caller still holds it.
 */
#include "utils/http/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "utils/crash.h"
#include "utils/http/redact.h"
#include "utils/log.h"

namespace mbl::http {
namespace {

using Clock = std::chrono::steady_clock;

// Strips only blanks, tabs, CR and LF from both ends, so a header line such as " gzip\r\n" yields
// "gzip".
std::string trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool iequals(std::string_view a, std::string_view b) {
  // Sizes are compared first. Each char is cast to unsigned char because std::tolower on a
  // negative char is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_followed_redirect(long status) {
  // Statuses that FOLLOWLOCATION makes curl follow. A block counts as followed only if it also
  // carries a Location header.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view name) {
  // Header names match without regard to case, so "location" finds a Location header.
  return std::any_of(headers.begin(), headers.end(),
                     [name](const auto& h) { return iequals(h.first, name); });
}

// Headers come line by line, one block per answer (interim answers and
// followed redirects included). The head is ready at the end of the first
// block that is neither.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  // user is the Transfer that configure_transfer registered as header and write data.
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  t.last_activity = Clock::now();
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    // A status line opens a new block. "HTTP/1.1 302 Found\r\n" has its first space at 8, and the
    // three characters after it give 302. A status line with no space gives 0.
    t.block_status =
        space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    t.block_headers.clear();
    // Returning the full length tells curl the line was consumed. Any other count makes curl abort
    // the transfer.
    return line.size();
  }
  // A blank line closes the current block.
  if (line == "\r\n" || line == "\n") {
    // Interim answers such as 100 Continue are skipped; their headers are cleared by the next
    // status line.
    if (t.block_status >= 100 && t.block_status < 200) return line.size();
    {
      std::lock_guard hold(t.mu);
      // curl will request the Location next, so this head is not the final one. redirected is
      // remembered so failure_text can report a failed redirect.
      if (is_followed_redirect(t.block_status) && has_header(t.block_headers, "Location")) {
        t.redirected = true;
        return line.size();
      }
      // The head is published once. If on_body or finish already published it, a later block
      // changes nothing.
      if (t.head == HeadState::pending) {
        t.status = t.block_status;
        t.headers = t.block_headers;
        t.head = HeadState::ready;
      }
    }
    // Notified after the lock is released, so the woken task can take mu at once.
    t.signal->notify();
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t.block_headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.last_activity = Clock::now();
  {
    std::lock_guard hold(t.mu);
    // The size is checked before appending, so the buffer can pass the limit by one chunk. Pausing
    // consumes nothing, and paused keeps end_stalled from ending a transfer that only waits for
    // its reader.
    if (t.body.size() >= kMaxBufferedBody) {
      // curl hands the same bytes again once the reader resumes us.
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // Publishes the head if no closing blank line was seen, so a reader never gets body bytes
    // without a status.
    if (t.head == HeadState::pending) {
      t.status = t.block_status;
      t.headers = t.block_headers;
      t.head = HeadState::ready;
    }
    t.body.append(data, n);
  }
  t.signal->notify();
  return n;
}

std::string seconds_text(std::chrono::milliseconds ms) {
  // {:g} drops trailing zeros: 1500 ms gives "1.5 s" and 30000 ms gives "30 s".
  return fmt::format("{:g} s", static_cast<double>(ms.count()) / 1000.0);
}

// The short text of a failed transfer. `in_body` tells whether the head
// of the final answer had arrived.
std::string failure_text(const Transfer& t, CURLcode code, bool in_body, bool redirected) {
  const auto for_url = fmt::format(" for url ({})", t.url);
  // Too many redirects, or a protocol refused after a redirect, are redirect failures. Redirects
  // are limited to http and https in configure_transfer.
  if (code == CURLE_TOO_MANY_REDIRECTS || (code == CURLE_UNSUPPORTED_PROTOCOL && redirected))
    return "error following redirect" + for_url;
  // The decoding failure uses the fixed kDecodingError text, without the url.
  if (code == CURLE_BAD_CONTENT_ENCODING) return std::string(kDecodingError);
  // For example, a timeout after the head arrived gives "request or response body error for url
  // (…): operation timed out".
  std::string text = (in_body ? "request or response body error" : "error sending request") + for_url;
  if (code == CURLE_OPERATION_TIMEDOUT) text += ": operation timed out";
  return text;
}

// An empty error means success. A head still pending is then taken from the last block seen; on
// failure the head becomes failed.
void finish(Transfer& t, std::string error) {
  {
    std::lock_guard hold(t.mu);
    t.finished = true;
    t.error = std::move(error);
    if (t.head == HeadState::pending) {
      if (t.error.empty()) {
        t.status = t.block_status;
        t.headers = t.block_headers;
        t.head = HeadState::ready;
      } else {
        t.head = HeadState::failed;
      }
    }
  }
  t.signal->notify();
}

std::mutex engine_mu;
// A weak pointer, so the engine is destroyed with its last holder and a later acquire starts a new
// one.
std::weak_ptr<Engine> running_engine;

// The client's Accept line first, unless the request names its own; curl
// sends "Name;" as a header with an empty value.
curl_slist* request_headers(const Transfer& t) {
  // curl_slist_append returns null on failure without freeing the old list, so append frees it.
  // The whole result is then null and configure_transfer fails.
  curl_slist* list = nullptr;
  const auto append = [&list](const std::string& line) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) curl_slist_free_all(list);
    list = longer;
    return longer != nullptr;
  };
  if (!has_header(t.request_header_list, "Accept") && !append("Accept: */*")) return nullptr;
  for (const auto& [name, value] : t.request_header_list)
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return nullptr;
  return list;
}

// GET stays curl's plain GET; HEAD reads no body; any other method, or a
// GET with a body, is sent by name.
bool set_method(Transfer& t) {
  // The body size is set explicitly, so bytes after a NUL are sent too. CURLOPT_POSTFIELDS keeps a
  // pointer to request_body, which lives as long as the Transfer.
  CURL* e = t.easy;
  bool ok = true;
  if (t.method == "HEAD")
    ok = curl_easy_setopt(e, CURLOPT_NOBODY, 1L) == CURLE_OK;
  else if (t.method != "GET" || t.request_body)
    ok = curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str()) == CURLE_OK;
  if (ok && t.request_body)
    ok = curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(t.request_body->size())) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request_body->data()) == CURLE_OK;
  return ok;
}

}  // namespace

// The header list is built first because CURLOPT_HTTPHEADER stores the pointer; the Transfer owns
// the list until its destructor. The && chain stops at the first option curl refuses. HTTPGET
// resets the method before set_method applies its own.
bool configure_transfer(Transfer& t) {
  CURL* e = t.easy;
  t.request_headers = request_headers(t);
  if (!t.request_headers) return false;
  bool ok = curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, t.options.max_redirects) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.request_headers) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.curl_error) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK && set_method(t);
  // An empty user agent leaves the option unset.
  if (ok && !t.options.user_agent.empty())
    ok = curl_easy_setopt(e, CURLOPT_USERAGENT, t.options.user_agent.c_str()) == CURLE_OK;
  // Durations are passed as milliseconds, so a 30 s timeout becomes 30000.
  if (ok && t.options.timeout)
    ok = curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t.options.timeout->count())) ==
         CURLE_OK;
  if (ok && t.options.connect_timeout)
    ok = curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(t.options.connect_timeout->count())) == CURLE_OK;
  // An empty proxy name tells libcurl to use none, not even one the
  // environment names.
  if (ok && t.options.direct) return curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK;
  // Chosen by the requested address; redirects keep it, as they keep
  // every other setting of the request.
  if (ok && t.options.proxy && !t.options.proxy->for_url(t.url).empty())
    ok = curl_easy_setopt(e, CURLOPT_PROXY, t.options.proxy->for_url(t.url).c_str()) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_NOPROXY, t.options.proxy->no_proxy.c_str()) == CURLE_OK;
  return ok;
}

// Frees what configure_transfer and the creator allocated.
Transfer::~Transfer() {
  if (easy) curl_easy_cleanup(easy);
  if (request_headers) curl_slist_free_all(request_headers);
}

std::shared_ptr<Engine> Engine::acquire() {
  // Taking engine_mu makes two racing callers get the same engine. The constructor is private, so
  // the pointer is built with new rather than make_shared.
  std::lock_guard hold(engine_mu);
  if (auto e = running_engine.lock()) return e;
  std::shared_ptr<Engine> e(new Engine);
  running_engine = e;
  return e;
}

Engine::Engine() {
  // curl_global_init runs once per process through the static local. If it fails, or the multi
  // handle cannot be made, multi_ stays null, usable() is false and no thread starts.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return;
  multi_ = curl_multi_init();
  if (!multi_) return;
  thread_ = std::thread([this] {
    try {
      run();
    } catch (...) {
      // An exception leaving run is reported through report_crash instead of escaping the thread.
      report_crash(std::current_exception());
    }
  });
}

Engine::~Engine() {
  // Setting stop_ before the wakeup makes the interrupted curl_multi_poll return to a loop that
  // then exits. Only after the join does this thread touch active_.
  stop_ = true;
  if (multi_) curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
  for (auto& [easy, t] : active_) curl_multi_remove_handle(multi_, easy);
  active_.clear();
  if (multi_) curl_multi_cleanup(multi_);
}

void Engine::add(std::shared_ptr<Transfer> t) { post(Op::add, std::move(t)); }
void Engine::resume(std::shared_ptr<Transfer> t) { post(Op::resume, std::move(t)); }
void Engine::drop(std::shared_ptr<Transfer> t) { post(Op::drop, std::move(t)); }

void Engine::post(Op op, std::shared_ptr<Transfer> t) {
  {
    std::lock_guard hold(mu_);
    commands_.emplace_back(op, std::move(t));
  }
  // Interrupts curl_multi_poll in run so the command is applied without waiting out the 100 ms
  // poll.
  curl_multi_wakeup(multi_);
}

void Engine::run() {
  while (!stop_) {
    run_commands();
    int running = 0;
    curl_multi_perform(multi_, &running);
    collect_finished();
    end_stalled();
    // The short wait bounds how late a stall is noticed.
    curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
  }
}

void Engine::run_commands() {
  std::vector<std::pair<Op, std::shared_ptr<Transfer>>> batch;
  {
    std::lock_guard hold(mu_);
    // Swapping under the lock keeps posting threads from blocking while commands run.
    batch.swap(commands_);
  }
  // Commands run in the order they were queued, so requests started one
  // after the other leave in that order.
  for (auto& [op, t] : batch) {
    switch (op) {
      case Op::add:
        // The stall clock starts when the transfer enters the multi handle.
        t->last_activity = Clock::now();
        if (curl_multi_add_handle(multi_, t->easy) == CURLM_OK) {
          active_.emplace(t->easy, t);
        } else {
          // A transfer curl will not accept is finished at once and never enters active_.
          finish(*t, fmt::format("error sending request for url ({})", t->url));
        }
        break;
      case Op::resume:
        // A resume for a transfer already removed (finished, dropped or stalled) does nothing.
        if (!active_.contains(t->easy)) break;
        {
          std::lock_guard hold(t->mu);
          t->paused = false;
          t->resume_asked = false;
        }
        t->last_activity = Clock::now();
        // On resuming, curl hands the bytes refused during the pause back to on_body.
        curl_easy_pause(t->easy, CURLPAUSE_CONT);
        break;
      case Op::drop:
        // A drop removes the handle without calling finish, so the signal is not notified.
        remove(t->easy);
        break;
    }
  }
}

void Engine::collect_finished() {
  int left = 0;
  // Drains every queued message in the current pass.
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = active_.find(msg->easy_handle);
    // A handle already removed, for example dropped earlier in the same pass, is skipped.
    if (it == active_.end()) continue;
    auto t = it->second;
    const CURLcode code = msg->data.result;
    std::string error;
    if (code != CURLE_OK) {
      bool in_body = false, redirected = false;
      {
        std::lock_guard hold(t->mu);
        in_body = t->head == HeadState::ready;
        redirected = t->redirected;
      }
      error = failure_text(*t, code, in_body, redirected);
      // curl's own error buffer is preferred over the generic text. Both are redacted because an
      // address may carry credentials.
      LOG_DEBUG(log::kUtils, "request failed: {} ({})", redact_credentials(error),
                redact_credentials(t->curl_error[0] ? t->curl_error : curl_easy_strerror(code)));
    }
    // The handle leaves the multi handle before finish wakes the owner.
    remove(t->easy);
    finish(*t, std::move(error));
  }
}

// For example, with a 30 s stall_timeout and no data for 31 s, an unpaused transfer ends with "…
// no data received for 30 s". Stalled transfers are gathered first because remove erases entries
// from active_ while the loop walks it.
void Engine::end_stalled() {
  const auto now = Clock::now();
  std::vector<std::shared_ptr<Transfer>> stalled;
  for (auto& [easy, t] : active_) {
    if (now - t->last_activity <= t->options.stall_timeout) continue;
    std::lock_guard hold(t->mu);
    if (!t->paused) stalled.push_back(t);
  }
  for (auto& t : stalled) {
    bool in_body = false;
    {
      std::lock_guard hold(t->mu);
      in_body = t->head == HeadState::ready;
    }
    remove(t->easy);
    finish(*t, fmt::format("{} for url ({}): no data received for {}",
                           in_body ? "request or response body error" : "error sending request",
                           t->url, seconds_text(t->options.stall_timeout)));
  }
}

void Engine::remove(CURL* easy) {
  auto it = active_.find(easy);
  // Unknown handles are ignored, so a drop after the transfer finished is harmless.
  if (it == active_.end()) return;
  curl_multi_remove_handle(multi_, easy);
  active_.erase(it);
}

}  // namespace mbl::http
