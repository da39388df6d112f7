#pragma once
// The frontend's reading and saving of MossBell's options. Both forms work
// on the one managed config.yaml; the per-version update writes only the
// options from `port` to `browserType`, the global one all of them.
#include <asio.hpp>

#include <expected>
#include <string>

#include "lib/app.h"
#include "types/bell_config.h"
#include "types/json.h"

namespace mbl {

asio::awaitable<std::expected<Json, std::string>> get_mossbell_config_options(App& app,
                                                                             std::string version);
asio::awaitable<std::expected<Json, std::string>> get_mossbell_global_config_options(App& app);
// Each update answers the record it was given.
asio::awaitable<std::expected<Json, std::string>> update_mossbell_config_options(
    App& app, std::string version, BellConfigPayload config);
asio::awaitable<std::expected<Json, std::string>> update_mossbell_global_config_options(
    App& app, BellConfigPayload config);

}  // namespace mbl
