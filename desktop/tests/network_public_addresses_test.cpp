// Public addresses from echo services played by a loopback server, and the
// rules that read their answers.
#include "network/public_addresses.h"
#include "utils/http/body_text.h"

#include "support/endpoint_override.h"
#include "support/fake_app.h"
#include "support/invoke.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

using namespace mbl;
using namespace mbl::testing;
using namespace std::chrono_literals;

namespace {

// Ten echo services, each a path of one loopback server; a service with no
// route answers 404 with an empty body.
struct EchoServices {
  // One loopback server plays all ten services, with routes set per path through answer.
  LoopbackServer server;
  // Maps echo_ipv4_1..5 and echo_ipv6_1..5 onto /v4/1../v4/5 and /v6/1../v6/5. Service i of a
  // family is therefore path /v4/i or /v6/i.
  Json endpoints() const {
    Json out = Json::object();
    for (int i = 1; i <= 5; ++i) {
      out["echo_ipv4_" + std::to_string(i)] = server.url("/v4/" + std::to_string(i));
      out["echo_ipv6_" + std::to_string(i)] = server.url("/v6/" + std::to_string(i));
    }
    // The IPv6 fallback looks at this machine only.
    out["probe_resolver_ipv6"] = "::1";
    return out;
  }
  void answer(const std::string& path, Route route) { server.route(path, std::move(route)); }
  std::vector<std::string> asked() const { return server.request_paths(); }
};

// Adds a Content-Type header to a 200 answer. Its charset is what the body decoder reads when
// there is no byte order mark.
Route text_route(std::string body, std::string content_type = "text/plain") {
  auto r = ok_route(std::move(body));
  r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

// Runs the lookup on the fake app's runtime with the given per-request limit. A failed task is
// reported and yields an empty result, so the caller's expectations still run.
PublicAddresses ask(std::chrono::milliseconds limit = kEchoRequestLimit) {
  FakeApp app;
  auto answer = run_task(app.runtime(), get_public_ip_addresses(limit));
  EXPECT_TRUE(answer.has_value()) << answer.error();
  return answer.value_or(PublicAddresses{});
}

// The accepted rows start with a first group from 2000 to 3fff. Refused are 1fff and 4000 just
// outside that range, unique-local, link-local, loopback and IPv4-mapped addresses, an empty text
// and malformed groups.
TEST(GlobalIpv6, OnlyTheGlobalUnicastRange) {
  for (const char* yes : {"2001:db8::1", "2a02:1:2::3", "3fff::1", "2000::"})
    EXPECT_TRUE(is_global_ipv6(yes)) << yes;
  for (const char* no : {"::1", "fe80::1", "fd00::1", "fc00::1", "4000::1", "::ffff:1.2.3.4", "",
                         "1fff::1", "2001x::1", "20010::1"})
    EXPECT_FALSE(is_global_ipv6(no)) << no;
}

// An IPv4 answer needs a full dotted quad. An IPv6 answer is bracketed exactly once, whether or
// not it came bracketed, and extra brackets or trailing words refuse it.
TEST(EchoAnswers, CountOnlyWhenTheyParseAsTheirFamily) {
  EXPECT_EQ(echo_ipv4_answer("203.0.113.7"), std::optional<std::string>("203.0.113.7"));
  for (const char* text : {"Please slow down. Try again later.", "203.0.113", "2001:db8::1", "<html>"})
    EXPECT_EQ(echo_ipv4_answer(text), std::nullopt) << text;
  EXPECT_EQ(echo_ipv6_answer("2001:db8::1"), std::optional<std::string>("[2001:db8::1]"));
  EXPECT_EQ(echo_ipv6_answer("[2001:db8::1]"), std::optional<std::string>("[2001:db8::1]"));
  for (const char* text : {"error: no ipv6", "203.0.113.7", "[[2001:db8::1]]", "2001:db8::1 x"})
    EXPECT_EQ(echo_ipv6_answer(text), std::nullopt) << text;
}

TEST(BodyText, ByteOrderMarkThenCharsetThenUtf8) {
  // Explicit lengths keep the embedded zero bytes. The little-endian text is a 2-byte mark plus 5
  // characters of 2 bytes each, 12 in all; the big-endian one is 2 plus 3 × 2 = 8.
  const std::string utf16le("\xFF\xFE" "2\0" "0\0" "3\0" ".\0" "1\0", 12);
  const std::string utf16be("\xFE\xFF" "\0" "1\0" ".\0" "2", 8);
  // Rows are (body, content type, expected text). A mark beats the header, a UTF-8 mark is
  // dropped, and a quoted charset with a capitalised parameter name is honoured. Without a usable
  // charset, a byte invalid in UTF-8 becomes the replacement character.
  const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases = {
      {utf16le, "text/plain; charset=utf-8", "203.1"},  // the mark wins over the header
      {utf16be, std::nullopt, "1.2"},
      {"\xEF\xBB\xBFok", std::nullopt, "ok"},
      {"caf\xE9", "text/plain; Charset=\"ISO-8859-1\"", "caf\xC3\xA9"},
      {"caf\xE9", std::nullopt, "caf\xEF\xBF\xBD"},
      {"caf\xE9", "text/plain; charset=no-such-charset", "caf\xEF\xBF\xBD"},
  };
  for (const auto& [body, type, text] : cases)
    EXPECT_EQ(http::decode_body_text(body, type), text) << type.value_or("no type");
}

// The first IPv4 service answers 503 with a page that does not parse as an address, so the second
// wins once its line breaks and spaces are trimmed.
TEST(PublicAddresses, FirstServiceWhoseTrimmedAnswerIsAnAddressWins) {
  EchoServices echo;
  // 1: an HTML error page; 2: an address after a line break; 3: never asked.
  echo.answer("/v4/1", status_route(503, "<html><body>Service 1.0 unavailable</body></html>"));
  echo.answer("/v4/2", text_route("\n 198.51.100.23\n"));
  echo.answer("/v4/3", text_route("192.0.2.1"));
  // 1: nothing; 2: UTF-16 with its mark; 3: never asked.
  const std::string v6_utf16 = [] {
    std::string out = "\xFF\xFE";
    for (char c : std::string("[2001:db8::42]\r\n")) out += std::string(1, c) + '\0';
    return out;
  }();
  echo.answer("/v6/2", text_route(v6_utf16, "text/plain; charset=iso-8859-1"));
  echo.answer("/v6/3", text_route("2001:db8::3"));
  EndpointOverride endpoints(echo.endpoints());

  const auto found = ask();
  EXPECT_EQ(found.ipv4, std::optional<std::string>("198.51.100.23"));
  EXPECT_EQ(found.ipv6, std::optional<std::string>("[2001:db8::42]")) << "bracketed once, not twice";
  // The exact order shows the IPv4 services were done with before the first IPv6 service was
  // asked. It also shows each family stops at its first address.
  EXPECT_EQ(echo.asked(), (std::vector<std::string>{"/v4/1", "/v4/2", "/v6/1", "/v6/2"}));
  for (const auto& request : echo.server.requests())
    EXPECT_FALSE(request.headers.contains("User-Agent")) << "the echo requests send no agent";
}

TEST(PublicAddresses, AStalledServiceCostsItsLimitAndTheNextOneIsAsked) {
  EchoServices echo;
  Route stall = text_route("203.0.113.1");
  // The stalled service holds back its headers for 5s, far beyond the 300ms limit passed to ask.
  stall.head_delay = 5s;
  echo.answer("/v4/1", stall);
  echo.answer("/v4/2", text_route("203.0.113.2"));
  echo.answer("/v6/1", text_route("2001:db8::1\n"));
  EndpointOverride endpoints(echo.endpoints());

  const auto started = std::chrono::steady_clock::now();
  const auto found = ask(300ms);
  const auto took = std::chrono::steady_clock::now() - started;
  echo.server.release();
  EXPECT_EQ(found.ipv4, std::optional<std::string>("203.0.113.2"));
  EXPECT_EQ(found.ipv6, std::optional<std::string>("[2001:db8::1]"));
  // At least the 300ms limit passes, but well under 4s, so the 5s stall was cut short.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 4s) << "the shortened limit, not the stall, ended the first request";
}

TEST(PublicAddresses, NoServiceAnswersAnAddress) {
  EchoServices echo;  // every service answers 404 with an empty body
  // The third IPv6 service answers text that is no address, so no IPv6 service counts either.
  echo.answer("/v6/3", text_route("not an address: yes"));
  EndpointOverride endpoints(echo.endpoints());
  FakeApp app;
  const auto answer = invoke_command(app, "get_public_ip_addresses", Json::object());
  ASSERT_TRUE(answer && answer->ok);
  // IPv6 falls back to this machine's own global address, if it has one.
  const auto own = detect_ipv6_address();
  // The answer is compact JSON: null for a family with no address, otherwise a quoted string.
  EXPECT_EQ(answer->json, std::string(R"({"ipv4":null,"ipv6":)") +
                              (own ? "\"" + *own + "\"" : "null") + "}");
  // No service answered an address, so all five of each family were asked.
  EXPECT_EQ(echo.asked().size(), 10u) << "every service of both tables was asked";
}

TEST(PublicAddresses, TheFallbackTakesTheFirstGlobalAddressOfTheAdapters) {
  using platform::AddressFamily;
  const std::vector<platform::AdapterAddress> addresses = {
      {"eth0", AddressFamily::ipv4, "10.0.0.2"},
      {"eth0", AddressFamily::ipv6, "fe80::2"},
      {"eth0", AddressFamily::ipv6, "fd12::2"},
      {"eth0", AddressFamily::ipv6, "2001:db8::2"},
      {"wlan0", AddressFamily::ipv6, "2001:db8::3"}};
  // IPv4 entries and link-local and unique-local addresses are passed over. eth0's global address
  // then wins over wlan0's by list order. With the first three entries alone, nothing is global.
  EXPECT_EQ(first_global_ipv6(addresses), std::optional<std::string>("[2001:db8::2]"));
  EXPECT_EQ(first_global_ipv6({addresses[0], addresses[1], addresses[2]}), std::nullopt);
}

}  // namespace
