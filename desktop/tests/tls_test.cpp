// Both HTTP clients check the certificate of an https peer: a server whose
// certificate nobody vouches for gets no request, whether it is asked
// directly or reached through a redirect.
#include "shell/http_fetch.h"
#include "utils/http/client.h"

#include "support/fake_app.h"
#include "support/loopback_server.h"
#include "support/tls_server.h"

#include <gtest/gtest.h>

using namespace mbl;
using mbl::testing::run_task;

namespace {

// The head of a download-client GET: empty when it arrived, else the error.
asio::awaitable<std::string> head_error(std::string url) {
  auto client = http::Client::build({});
  if (!client) co_return "client: " + client.error();
  auto response = co_await client->get(url);
  co_return response ? std::string() : response.error();
}

class Tls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server answers when the certificate goes unchecked, so a refusal
    // below is the client's check and not a broken server.
    ASSERT_EQ(tls.get_unchecked("/probe"), "ok");
    served_before = tls.requests_served();
  }

  Runtime rt{2, 2};
  mbl::testing::SelfSignedTlsServer tls;
  mbl::testing::LoopbackServer plain;
  int served_before = 0;
};

TEST_F(Tls, TheDownloadClientRefusesAnUntrustedCertificate) {
  const auto direct = tls.url("/node.tar.xz");
  EXPECT_EQ(run_task(rt, head_error(direct)), "error sending request for url (" + direct + ")");

  plain.route("/hop", mbl::testing::redirect_route(tls.url("/node.tar.xz"), 302));
  const auto hop = plain.url("/hop");
  EXPECT_EQ(run_task(rt, head_error(hop)), "error sending request for url (" + hop + ")");

  EXPECT_EQ(tls.requests_served(), served_before);
}

TEST_F(Tls, ThePagesFetchRefusesAnUntrustedCertificate) {
  plain.route("/hop", mbl::testing::redirect_route(tls.url("/api"), 302));
  for (const auto& url : {tls.url("/api"), plain.url("/hop")}) {
    auto request = shell::fetch_request(url, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(request) << request.error();
    auto client = http::Client::build(shell::fetch_client_options());
    ASSERT_TRUE(client) << client.error();
    auto response = run_task(rt, shell::http_fetch(*client, std::move(*request)));
    ASSERT_FALSE(response) << url << " answered " << response->status;
    // The page's requests go through the launcher's own client: the same text.
    EXPECT_EQ(response.error(), "error sending request for url (" + url + ")");
  }
  EXPECT_EQ(tls.requests_served(), served_before);
}

}  // namespace
