#include "utils/http/client.h"
#include "utils/http/redact.h"
#include "utils/http/status.h"

#include "support/fake_app.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mbl;
using namespace std::chrono_literals;
using mbl::testing::LoopbackServer;
using mbl::testing::Route;
using mbl::testing::run_task;

namespace {

// Everything a test wants to know about one GET read to its end.
struct Outcome {
  std::string head_error;  // empty when the head arrived
  long status = 0;
  std::string body;
  std::string body_error;
  std::optional<std::uint64_t> length;
};

asio::awaitable<Outcome> fetch(http::Client client, std::string url) {
  Outcome out;
  auto response = co_await client.get(url);
  if (!response) {
    out.head_error = response.error();
    co_return out;
  }
  out.status = response->status();
  out.length = response->content_length();
  auto body = co_await response->read_all();
  if (body)
    out.body = *body;
  else
    out.body_error = body.error();
  co_return out;
}

http::ClientOptions agent(std::string user_agent) {
  http::ClientOptions o;
  o.user_agent = std::move(user_agent);
  return o;
}
http::ClientOptions time_limit(std::chrono::milliseconds limit) {
  http::ClientOptions o;
  o.timeout = limit;
  return o;
}
http::ClientOptions stall_limit(std::chrono::milliseconds limit) {
  http::ClientOptions o;
  o.stall_timeout = limit;
  return o;
}

http::Client client(http::ClientOptions options = {}) {
  auto c = http::Client::build(std::move(options));
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

std::string pattern_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return s;
}

// A port on which nothing listens.
int closed_port() {
  LoopbackServer s;
  return s.port();
}

class Http : public ::testing::Test {
 protected:
  Runtime rt{2, 2};
  LoopbackServer server;

  Outcome get(const std::string& path, http::ClientOptions options = {}) {
    return run_task(rt, fetch(client(std::move(options)), server.url(path)));
  }
};

}  // namespace

TEST(HttpStatus, TextIsCodeAndStandardPhrase) {
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {299, "299 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(http::status_text(code), text);
  EXPECT_TRUE(http::is_success(200));
  EXPECT_TRUE(http::is_success(299));
  EXPECT_FALSE(http::is_success(199));
  EXPECT_FALSE(http::is_success(300));
}

TEST(HttpRedact, HidesUserInfoOfEveryAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"proxy http://bob:secret@10.0.0.1:8080 refused", "proxy http://***@10.0.0.1:8080 refused"},
      {"https://token@registry.example/npm/ and socks5h://a:b@h:1",
       "https://***@registry.example/npm/ and socks5h://***@h:1"},
      {"http://host/path?mail=a@b", "http://host/path?mail=a@b"},
      {"no address here: user@host", "no address here: user@host"},
      {"http://plain.example:80/x", "http://plain.example:80/x"},
      {"ends with http://u:p@h", "ends with http://***@h"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(http::redact_credentials(in), out) << in;
}

TEST_F(Http, SendsTheLauncherHeadersAndNoAgentWhenNoneIsSet) {
  server.route("/a", mbl::testing::ok_route("hello"));
  auto with_agent = get("/a", agent("mossBell-launcher"));
  EXPECT_EQ(with_agent.status, 200);
  EXPECT_EQ(with_agent.body, "hello");
  EXPECT_EQ(with_agent.length, 5u);
  get("/a");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].headers.at("User-Agent"), "mossBell-launcher");
  EXPECT_EQ(seen[0].headers.at("Accept"), "*/*");
  EXPECT_EQ(seen[0].headers.at("Accept-Encoding"), "gzip");
  EXPECT_FALSE(seen[1].headers.contains("User-Agent"));
}

TEST_F(Http, AnErrorStatusIsAnAnswerNotAFailure) {
  server.route("/gone", mbl::testing::status_route(410, "gone"));
  auto out = get("/gone");
  EXPECT_EQ(out.head_error, "");
  EXPECT_EQ(out.status, 410);
  EXPECT_EQ(out.body, "gone");
  EXPECT_EQ(get("/nowhere").status, 404);
}

TEST_F(Http, GzipBodiesAreDecodedAndTheirEncodedLengthIsNotReported) {
  const auto text = pattern_bytes(200'000);
  Route r = mbl::testing::ok_route(text);
  r.gzip = true;
  server.route("/z", r);
  auto out = get("/z");
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, text);
  EXPECT_EQ(out.length, std::nullopt);

  Route bad = mbl::testing::ok_route("this is not gzip at all");
  bad.headers.emplace_back("Content-Encoding", "gzip");
  server.route("/bad-gzip", bad);
  auto broken = get("/bad-gzip");
  EXPECT_EQ(broken.head_error + broken.body_error, "error decoding response body");
}

TEST_F(Http, RedirectsAreFollowedOverHttpOnly) {
  server.route("/final", mbl::testing::ok_route("arrived"));
  server.route("/hop", mbl::testing::redirect_route(server.url("/final"), 302));
  server.route("/hop2", mbl::testing::redirect_route("/hop", 301));
  auto out = get("/hop2");
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, "arrived");

  const std::pair<const char*, const char*> refused[] = {
      {"/to-ftp", "ftp://127.0.0.1/file"},
      {"/to-file", "file:///etc/passwd"},
      {"/loop", "/loop"},
  };
  for (const auto& [path, location] : refused) {
    server.route(path, mbl::testing::redirect_route(location, 307));
    auto failed = get(path);
    EXPECT_EQ(failed.head_error, "error following redirect for url (" + server.url(path) + ")")
        << path;
  }
  // The loop stops after ten redirects: the first request and ten more.
  const auto paths = server.request_paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/loop"), 11);
}

TEST_F(Http, AddressesThatCannotBeRequestedAreRefusedBeforeAnyConnection) {
  for (const std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "not an address", ""}) {
    auto out = run_task(rt, fetch(client(), url));
    EXPECT_EQ(out.head_error, "builder error for url (" + url + ")");
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(http::Client::build(agent("a\r\nX-Injected: 1")).error(), "builder error");
}

TEST_F(Http, TransportFailuresBeforeAndAfterTheHead) {
  const auto refused_url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x";
  EXPECT_EQ(run_task(rt, fetch(client(), refused_url)).head_error,
            "error sending request for url (" + refused_url + ")");

  Route abort = mbl::testing::ok_route(pattern_bytes(100'000));
  abort.cut = Route::Cut::abort;
  abort.cut_after = 30'000;
  server.route("/abort", abort);
  auto aborted = get("/abort");
  EXPECT_EQ(aborted.status, 200);
  EXPECT_EQ(aborted.body_error, "request or response body error for url (" + server.url("/abort") + ")");

  Route slow_head = mbl::testing::ok_route("late");
  slow_head.head_delay = 2s;
  server.route("/late", slow_head);
  EXPECT_EQ(get("/late", time_limit(300ms)).head_error,
            "error sending request for url (" + server.url("/late") + "): operation timed out");

  Route slow_body = mbl::testing::ok_route(pattern_bytes(50'000));
  slow_body.piece_size = 1000;
  slow_body.piece_delay = 50ms;
  server.route("/slow", slow_body);
  EXPECT_EQ(get("/slow", time_limit(400ms)).body_error,
            "request or response body error for url (" + server.url("/slow") + "): operation timed out");
}

TEST_F(Http, AStallEndsTheRequestWithATextThatSaysSo) {
  Route stall = mbl::testing::ok_route(pattern_bytes(100'000));
  stall.cut = Route::Cut::stall;
  stall.cut_after = 10'000;
  server.route("/stall", stall);
  auto out = get("/stall", stall_limit(300ms));
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body_error, "request or response body error for url (" + server.url("/stall") +
                                "): no data received for 0.3 s");

  Route silent = mbl::testing::ok_route("never");
  silent.head_delay = 5s;
  server.route("/silent", silent);
  EXPECT_EQ(get("/silent", stall_limit(300ms)).head_error,
            "error sending request for url (" + server.url("/silent") + "): no data received for 0.3 s");
}

TEST_F(Http, AReaderHearsFromTheBodyWhileNothingArrives) {
  Route stall = mbl::testing::ok_route(pattern_bytes(50'000));
  stall.cut = Route::Cut::stall;
  stall.cut_after = 5'000;
  server.route("/stall", stall);
  auto task = [&]() -> asio::awaitable<std::vector<http::BodyPiece::Kind>> {
    auto c = client();
    auto response = co_await c.get(server.url("/stall"));
    std::vector<http::BodyPiece::Kind> kinds;
    std::size_t bytes = 0;
    // Read until the partial body is in, then three more reads that find
    // nothing; the stall limit of 30 s is far away.
    while (kinds.size() < 40) {
      auto piece = co_await response->read(50ms);
      if (!piece) break;
      kinds.push_back(piece->kind);
      bytes += piece->bytes.size();
      if (bytes == 5'000 && std::count(kinds.begin(), kinds.end(), http::BodyPiece::Kind::idle) >= 3)
        break;
    }
    EXPECT_EQ(bytes, 5'000u);
    co_return kinds;
  };
  auto kinds = run_task(rt, task());
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), http::BodyPiece::Kind::idle);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), http::BodyPiece::Kind::end), 0);
}

TEST_F(Http, ALargeBodyReadSlowlyArrivesWhole) {
  // More than the transfer buffers for a reader that is behind, so the
  // transfer has to pause and resume.
  const auto data = pattern_bytes(12u << 20);
  server.route("/big", mbl::testing::ok_route(data));
  auto task = [&]() -> asio::awaitable<std::string> {
    auto c = client();
    auto response = co_await c.get(server.url("/big"));
    std::string got;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (int reads = 0;; ++reads) {
      auto piece = co_await response->read(1s);
      EXPECT_TRUE(piece.has_value());
      if (!piece || piece->kind == http::BodyPiece::Kind::end) break;
      got += piece->bytes;
      if (reads < 5) {
        timer.expires_after(150ms);
        co_await timer.async_wait(asio::use_awaitable);
      }
    }
    co_return got;
  };
  const auto got = run_task(rt, task());
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST_F(Http, ProxiesComeFromTheEnvironment) {
  server.route("http://downloads.invalid/file.zip", mbl::testing::ok_route("via proxy"));
  ::setenv("http_proxy", server.url().c_str(), 1);
  auto out = run_task(rt, fetch(client(), "http://downloads.invalid/file.zip"));
  ::unsetenv("http_proxy");
  EXPECT_EQ(out.head_error, "");
  EXPECT_EQ(out.body, "via proxy");
}
