/*
 * Registers fetch_github_proxies, which takes no arguments and answers the proxy list as JSON or
 * the client-building error text.
 */
#include "config/accelerator_commands.h"

#include "config/accelerator_list.h"

namespace mbl {
namespace {

asio::awaitable<std::expected<Json, std::string>> github_proxies() {
  auto items = co_await fetch_github_proxies();
  if (!items) co_return std::unexpected(std::move(items.error()));
  co_return to_json(*items);
}

}  // namespace

void register_accelerator_commands(CommandTable& table) {
  table.add_async("fetch_github_proxies", github_proxies);
}

}  // namespace mbl
