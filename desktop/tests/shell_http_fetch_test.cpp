// The page's HTTP facility, through its command row, against a loopback
// server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "shell/http_fetch.h"
#include "support/fake_app.h"
#include "support/invoke.h"

namespace mbl::shell {
namespace {

using mbl::testing::FakeApp;

// Builds, on the first call only, a table holding just the HTTP facilities and shares it across
// every fetch, while each fetch gets a fresh FakeApp.
const CommandTable& fetch_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_http_facilities(t);
    return t;
  }();
  return table;
}

// The answer of one fetch: the response record, or the error text.
std::expected<Json, std::string> fetch(const Json& args) {
  FakeApp app;
  auto answer = mbl::testing::invoke_command(app, "plugin:http|fetch", args, fetch_table());
  // nullopt means no row in the table took the command name.
  if (!answer) return std::unexpected("not taken");
  Json value = Json::parse(answer->json);
  // A failed answer carries its message as a JSON string, so it is unwrapped to plain text.
  if (!answer->ok) return std::unexpected(value.get<std::string>());
  return value;
}

// Bytes no UTF-8 text can carry: the PNG signature holds 0x89, then a NUL
// and 0xFF.
constexpr char kIconBytes[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', '\0', '\xff'};

// A loopback server whose routes each show one behaviour: echoing method, header and body, a
// redirect with its own header, repeated Set-Cookie headers, a binary body, an error status and a
// redirect to a file address.
class ShellHttpFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Method", req.method);
      res.set_header("X-Got", req.get_header_value("X-Token"));
      res.set_content(req.body, "text/plain");
    });
    server_.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + ":" + req.body, "text/plain");
    });
    server_.Get("/hop", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-First", "1");
      res.set_redirect("/final");
    });
    server_.Get("/final", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1");
      res.set_header("Set-Cookie", "b=2");
      res.set_content("done", "text/plain");
    });
    server_.Get("/icon", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kIconBytes, sizeof kIconBytes), "image/png");
    });
    server_.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content("later", "text/plain");
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    // Binding to a free loopback port before listening gives the port before the server thread
    // starts; the wait loop keeps requests from racing the listener.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // `listen_after_bind` blocks until `stop`, so stop must come before join or TearDown would hang.
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The lowercase method is sent upper-cased, and response header names come back lower-cased.
TEST_F(ShellHttpFetch, SendsMethodHeadersAndBody) {
  auto json = fetch(
      Json{{"url", url("/echo")}, {"method", "post"}, {"headers", {{"X-Token", "t1"}}}, {"body", "{\"a\":1}"}});
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ((*json)["status"], 200);
  EXPECT_EQ((*json)["statusText"], "OK");
  EXPECT_EQ((*json)["body"], "{\"a\":1}");
  EXPECT_EQ((*json)["headers"]["x-method"], "POST");
  EXPECT_EQ((*json)["headers"]["x-got"], "t1");

  auto put = fetch(Json{{"url", url("/echo")}, {"method", "PUT"}, {"body", "x"}});
  ASSERT_TRUE(put) << put.error();
  EXPECT_EQ((*put)["body"], "PUT:x");
}

// Only the last response's headers are kept, and the two Set-Cookie values are joined with a comma
// and a space.
TEST_F(ShellHttpFetch, FollowsRedirectsAndKeepsOnlyTheFinalHeaders) {
  auto response = fetch(Json{{"url", url("/hop")}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ((*response)["status"], 200);
  EXPECT_EQ((*response)["body"], "done");
  EXPECT_FALSE((*response)["headers"].contains("x-first"));
  EXPECT_EQ((*response)["headers"]["set-cookie"], "a=1, b=2");
}

// A 503 still yields a record with status, reason text and body rather than an error.
TEST_F(ShellHttpFetch, AnErrorStatusIsAnAnswerNotAFailure) {
  auto response = fetch(Json{{"url", url("/busy")}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ((*response)["status"], 503);
  EXPECT_EQ((*response)["statusText"], "Service Unavailable");
  EXPECT_EQ((*response)["body"], "later");
}

// A binary response type returns the body base64-encoded, since NUL and 0xFF cannot travel as JSON
// text; `text` returns it as is, and any other type is refused.
TEST_F(ShellHttpFetch, ABinaryAnswerCarriesTheBodyAsBase64) {
  auto binary = fetch(Json{{"url", url("/icon")}, {"responseType", "binary"}});
  ASSERT_TRUE(binary) << binary.error();
  EXPECT_EQ((*binary)["body"], "iVBORw0KGgoA/w==");
  EXPECT_EQ((*binary)["headers"]["content-type"], "image/png");
  auto text = fetch(Json{{"url", url("/final")}, {"responseType", "text"}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ((*text)["body"], "done");
  EXPECT_EQ(fetch(Json{{"url", url("/final")}, {"responseType", "blob"}}),
            std::unexpected(std::string("responseType must be \"text\" or \"binary\"")));
}

// Both a direct file address and a redirect from HTTP onto one are refused.
TEST_F(ShellHttpFetch, OnlyWebAddressesAreFetched) {
  EXPECT_FALSE(fetch(Json{{"url", "file:///etc/passwd"}}));
  EXPECT_FALSE(fetch(Json{{"url", url("/to-file")}}));
}

// With the server stopped the connection fails, and the error must include the requested address.
TEST_F(ShellHttpFetch, ConnectionFailureNamesTheAddress) {
  server_.stop();
  auto response = fetch(Json{{"url", url("/echo")}});
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find(url("/echo")), std::string::npos) << response.error();
}

TEST(ShellHttpFetchArgs, RefusesWhatWouldChangeTheRequestLine) {
  // Each is refused before any connection is tried (nothing listens there).
  for (Json bad : {Json::array(), Json{{"method", "GET"}}, Json{{"url", 5}},
                   Json{{"url", "http://x"}, {"method", "GET /admin"}},
                   Json{{"url", "http://x"}, {"headers", {{"X-A", "1\r\nHost: evil"}}}},
                   Json{{"url", "http://x"}, {"headers", {{"Bad Name", "1"}}}},
                   Json{{"url", "http://x"}, {"headers", {{"X-A", 1}}}},
                   Json{{"url", "http://x"}, {"body", Json::array()}}}) {
    auto answer = fetch(bad);
    ASSERT_FALSE(answer) << bad.dump();
    EXPECT_EQ(answer.error().find("error sending request"), std::string::npos) << answer.error();
  }
  // With method, headers and body all absent the request defaults to GET with no body.
  auto ok = fetch_request("http://x", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->method, "GET");
  EXPECT_FALSE(ok->body);
}

}  // namespace
}  // namespace mbl::shell
