#pragma once
// Deleting a version: a real folder goes with everything in it, a linked
// version loses only its link. Progress goes out as "deleting" events.
#include <asio.hpp>

#include <expected>
#include <string>

#include "lib/app.h"

namespace mbl {

asio::awaitable<std::expected<void, std::string>> delete_mossbell_version(App& app,
                                                                          std::string version);

}  // namespace mbl
