/*
 * Client::build checks the options once, acquires the Engine and settles the proxy. start turns
 * each request into a Transfer with a curl easy handle and hands it to the engine; the returned
 * Response shares that Transfer. Every Response accessor reads the Transfer's fields under its
 * mutex. The waits recheck that state whenever the transfer's WakeSignal is raised or its wait
 * runs out. Dropping an unfinished Response hands its Transfer back to the engine.
 */
#include "utils/http/client.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "utils/http/engine.h"
#include "utils/http/url.h"

namespace mbl::http {
namespace {

using Clock = std::chrono::steady_clock;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Only http and https addresses are requested; everything else is refused
// before any connection is made.
bool is_requestable(const std::string& url) { return parse_http_url(url).has_value(); }

Request get_request(const std::string& url) {
  Request request;
  request.url = url;
  return request;
}

}  // namespace

std::expected<Client, std::string> Client::build(ClientOptions options) {
  // A CR, LF or NUL in the User-Agent would break the header line, so the client is refused before
  // any request.
  const bool bad_agent = std::any_of(options.user_agent.begin(), options.user_agent.end(),
                                     [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  if (bad_agent) return std::unexpected("builder error");
  auto engine = Engine::acquire();
  if (!engine->usable()) return std::unexpected("builder error");
  // The lookup runs once here, so requests do not repeat it; `direct` or a given proxy skips it.
  if (!options.proxy && !options.direct) options.proxy = discover_system_proxy();
  return Client(std::move(options), std::move(engine));
}

std::expected<Response, std::string> Client::start_get(const std::string& url,
                                                       std::shared_ptr<WakeSignal> signal) const {
  return start(get_request(url), std::move(signal));
}

std::expected<Response, std::string> Client::start(Request request,
                                                   std::shared_ptr<WakeSignal> signal) const {
  // Built up front so that both refusals below carry the same text.
  const auto refused = fmt::format("builder error for url ({})", request.url);
  if (!is_requestable(request.url)) return std::unexpected(refused);
  auto t = std::make_shared<Transfer>(std::move(request), options_,
                                      signal ? std::move(signal) : WakeSignal::make());
  t->easy = curl_easy_init();
  if (!t->easy || !configure_transfer(*t)) return std::unexpected(refused);
  engine_->add(t);
  return Response(engine_, std::move(t));
}

asio::awaitable<std::expected<Response, std::string>> Client::get(const std::string& url) const {
  auto request = get_request(url);
  co_return co_await send(std::move(request));
}

asio::awaitable<std::expected<Response, std::string>> Client::send(Request request) const {
  auto response = start(std::move(request));
  if (!response) co_return std::unexpected(response.error());
  auto head = co_await response->wait_head();
  // On a failed head, the response is destroyed on return, and its destructor drops the unfinished
  // transfer.
  if (!head) co_return std::unexpected(head.error());
  co_return std::move(*response);
}

Response::Response(std::shared_ptr<Engine> engine, std::shared_ptr<Transfer> transfer)
    : engine_(std::move(engine)), transfer_(std::move(transfer)) {}

Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    // The transfer held so far is dropped first. A self-move is skipped so that it does not drop
    // its own transfer.
    drop();
    engine_ = std::move(other.engine_);
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}

Response::~Response() { drop(); }

void Response::drop() {
  if (!transfer_) return;
  bool finished = false;
  {
    std::lock_guard hold(transfer_->mu);
    finished = transfer_->finished;
  }
  // Only an unfinished transfer goes back to the engine, after the lock is released; a finished
  // one just loses this reference.
  if (!finished) engine_->drop(std::move(transfer_));
  transfer_.reset();
}

const std::string& Response::url() const { return transfer_->url; }

HeadState Response::head_state() const {
  std::lock_guard hold(transfer_->mu);
  return transfer_->head;
}

std::string Response::head_error() const {
  std::lock_guard hold(transfer_->mu);
  return transfer_->head == HeadState::failed ? transfer_->error : std::string();
}

asio::awaitable<std::expected<void, std::string>> Response::wait_head() {
  for (;;) {
    switch (head_state()) {
      case HeadState::ready:
        co_return std::expected<void, std::string>{};
      case HeadState::failed:
        co_return std::unexpected(head_error());
      case HeadState::pending:
        break;
    }
    // The one-second limit makes the loop recheck the state even when no signal arrives.
    co_await transfer_->signal->wait(std::chrono::seconds(1));
  }
}

long Response::status() const {
  std::lock_guard hold(transfer_->mu);
  return transfer_->status;
}

std::optional<std::string> Response::header(std::string_view name) const {
  std::lock_guard hold(transfer_->mu);
  for (const auto& [key, value] : transfer_->headers)
    if (iequals(key, name)) return value;
  return std::nullopt;
}

HeaderList Response::headers() const {
  std::lock_guard hold(transfer_->mu);
  return transfer_->headers;
}

std::optional<std::uint64_t> Response::content_length() const {
  // A decoded body is longer than what the header counts.
  if (auto encoding = header("Content-Encoding"); encoding && !iequals(*encoding, "identity"))
    return std::nullopt;
  const auto value = header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  // The whole value must be digits: "1234" gives 1234, while "12a" or "-1" gives none.
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return n;
}

asio::awaitable<std::expected<BodyPiece, std::string>> Response::read(
    std::chrono::milliseconds max_wait) {
  const auto deadline = Clock::now() + max_wait;
  for (;;) {
    bool ask_resume = false;
    std::optional<std::expected<BodyPiece, std::string>> answer;
    {
      std::lock_guard hold(transfer_->mu);
      auto& t = *transfer_;
      if (!t.body.empty()) {
        // Every byte buffered so far is handed out at once, and clear() makes the moved-from
        // string empty for sure. Buffered data comes before the end or the error, which a later
        // read then reports.
        BodyPiece piece{BodyPiece::Kind::data, std::move(t.body)};
        t.body.clear();
        // A resume is asked for only while resume_asked is unset, so later reads do not ask again.
        // The engine call happens after the lock is released.
        ask_resume = t.paused && !t.resume_asked;
        if (ask_resume) t.resume_asked = true;
        answer = std::move(piece);
      } else if (t.finished) {
        if (t.error.empty())
          answer = BodyPiece{BodyPiece::Kind::end, {}};
        else
          answer = std::unexpected(t.error);
      }
    }
    if (ask_resume) engine_->resume(transfer_);
    if (answer) co_return std::move(*answer);
    const auto now = Clock::now();
    if (now >= deadline) co_return BodyPiece{BodyPiece::Kind::idle, {}};
    co_await transfer_->signal->wait(
        std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
  }
}

asio::awaitable<std::expected<std::string, std::string>> Response::read_all(std::size_t max_bytes) {
  std::string out;
  for (;;) {
    auto piece = co_await read(std::chrono::seconds(1));
    if (!piece) co_return std::unexpected(piece.error());
    if (piece->kind == BodyPiece::Kind::end) co_return out;
    // Idle pieces add nothing, and the loop goes on. The check follows the append, so a body of
    // exactly max_bytes (16777216 by default) passes, and one byte more fails.
    out += piece->bytes;
    if (out.size() > max_bytes)
      co_return std::unexpected(
          fmt::format("request or response body error for url ({}): body too large", url()));
  }
}

}  // namespace mbl::http
