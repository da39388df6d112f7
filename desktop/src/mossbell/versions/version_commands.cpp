/*
 * Registers the version commands by name in the command table. Each handler is bound with the
 * injected app or install state, plus named arguments taken from the call. Handlers that answer
 * record types go through as_json, which awaits the wrapped coroutine and converts its value to
 * JSON. The error string passes through unchanged.
 */
#include "mossbell/versions/version_commands.h"

#include "mossbell/versions/dependency_install.h"
#include "mossbell/versions/installed_versions.h"
#include "mossbell/versions/release_list.h"
#include "mossbell/versions/version_delete.h"
#include "mossbell/versions/version_install.h"
#include "mossbell/versions/version_switch.h"

namespace mbl {
namespace {

// Lists of records go out as their JSON value.
template <class T>
asio::awaitable<std::expected<Json, std::string>> as_json(
    asio::awaitable<std::expected<T, std::string>> answer) {
  // Awaiting here means the wrapped coroutine only starts once the wrapper itself is awaited.
  auto value = co_await std::move(answer);
  if (!value) co_return std::unexpected(std::move(value.error()));
  co_return to_json(*value);
}

// These three are not coroutines themselves: each returns the awaitable built by as_json, which
// does the awaiting.
asio::awaitable<std::expected<Json, std::string>> releases() {
  return as_json(fetch_mossbell_releases());
}
asio::awaitable<std::expected<Json, std::string>> versions_info(App& app) {
  return as_json(get_installed_versions_info(app));
}
asio::awaitable<std::expected<Json, std::string>> bell_version(App& app) {
  return as_json(get_bell_version(app));
}

}  // namespace

void register_version_commands(CommandTable& table) {
  table.add_async("fetch_mossbell_releases", releases);
  table.add_async("install_mossbell_version", install_mossbell_version, inject::app,
                  inject::state<VersionInstallState>, arg<std::string>("version"), arg<std::string>("url"));
  table.add_async("install_mossbell_dependencies", install_mossbell_dependencies, inject::app,
                  arg<std::string>("version"));
  // The names list and the two checks already answer a string vector or a bool, so they are
  // registered without as_json.
  table.add_async("get_installed_mossbell_versions", get_installed_mossbell_versions, inject::app);
  table.add_async("get_installed_versions_info", versions_info, inject::app);
  table.add_async("get_bell_version", bell_version, inject::app);
  table.add_async("check_mossbell_empty", check_mossbell_empty, inject::app);
  table.add_async("check_local_bell_dependencies", check_local_bell_dependencies,
                  arg<std::string>("path"));
  table.add_async("switch_mossbell_version", switch_mossbell_version, inject::app,
                  arg<LocalBellItem>("version"));
  table.add_async("link_existing_mossbell", link_existing_mossbell, inject::app,
                  arg<std::string>("packageJsonPath"));
  table.add_async("delete_mossbell_version", delete_mossbell_version, inject::app,
                  arg<std::string>("version"));
}

}  // namespace mbl
