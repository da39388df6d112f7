/*
 * Registers the network commands in the command table, each under its command name with the
 * arguments it reads. The wrappers in the unnamed namespace adapt library functions to the
 * signatures add_async takes. Local and public address listings are converted to JSON here, while
 * the other wrappers hand back the callee's awaitable. inject::app marks where the table supplies
 * the App, and each arg or optional_arg names the key its value is read from.
 */
#include "network/network_commands.h"

#include "network/availability_check.h"
#include "network/connection_tests.h"
#include "network/github_access.h"
#include "network/local_addresses.h"
#include "network/public_addresses.h"
#include "network/speed_test.h"

namespace mbl {
namespace {

// The rows pass exactly their arguments, so the bodies' limits for tests
// keep their shipped values here.

asio::awaitable<Json> local_addresses() { co_return to_json(get_local_ip_addresses()); }

// A failed lookup passes its error text on unchanged; a found set goes out as JSON.
asio::awaitable<std::expected<Json, std::string>> public_addresses() {
  auto found = co_await get_public_ip_addresses();
  if (!found) co_return std::unexpected(std::move(found.error()));
  co_return to_json(*found);
}

asio::awaitable<std::expected<Json, std::string>> availability(App& app,
                                                               std::optional<std::string> ipv4,
                                                               std::optional<std::string> ipv6,
                                                               std::uint16_t port) {
  // Not a coroutine itself: it returns the callee's awaitable, and the moved strings live on in
  // that coroutine's parameters.
  return check_network_availability(app, std::move(ipv4), std::move(ipv6), port);
}

asio::awaitable<std::expected<Json, std::string>> github_multi(App& app, std::string mode,
                                                               std::string host, std::uint16_t port,
                                                               bool include_api) {
  // No limits are passed, so the test runs with GithubTestLimits' default values.
  return test_github_multi(app, std::move(mode), std::move(host), port, include_api);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> network_proxy(std::string mode,
                                                                         std::string host,
                                                                         std::uint16_t port) {
  return test_network_proxy(std::move(mode), std::move(host), port);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> github_connection(App& app,
                                                                             std::string mode,
                                                                             std::string host,
                                                                             std::uint16_t port) {
  return test_github_connection(app, std::move(mode), std::move(host), port);
}

asio::awaitable<std::expected<Json, std::string>> download_speed(App& app, std::string mode,
                                                                 std::string host) {
  // Only mode and host are passed on; this command reads no port.
  return test_download_speed(app, std::move(mode), std::move(host));
}

}  // namespace

void register_network_commands(CommandTable& table) {
  table.add_async("get_local_ip_addresses", local_addresses);
  table.add_async("get_public_ip_addresses", public_addresses);
  // ipv4Host and ipv6Host are declared with optional_arg, so each may arrive as an empty optional;
  // port is declared with arg.
  table.add_async("check_network_availability", availability, inject::app,
                  optional_arg<std::string>("ipv4Host"), optional_arg<std::string>("ipv6Host"),
                  arg<std::uint16_t>("port"));
  // includeApi is read for every mode, but only the direct modes use it.
  table.add_async("test_github_multi", github_multi, inject::app, arg<std::string>("mode"),
                  arg<std::string>("host"), arg<std::uint16_t>("port"), arg<bool>("includeApi"));
  table.add_async("test_network_proxy", network_proxy, arg<std::string>("mode"),
                  arg<std::string>("host"), arg<std::uint16_t>("port"));
  table.add_async("test_github_connection", github_connection, inject::app,
                  arg<std::string>("mode"), arg<std::string>("host"), arg<std::uint16_t>("port"));
  table.add_async("test_download_speed", download_speed, inject::app, arg<std::string>("mode"),
                  arg<std::string>("host"));
}

}  // namespace mbl
