#pragma once
// What the settings page shows of Git: the Git that resolve_git_executable
// chooses, and both candidates side by side.
#include <asio.hpp>

#include <string>
#include <string_view>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

// "git --version" output without "git version ", trimmed.
std::string git_version_text(std::string_view output);

// Commands; neither fails: nothing found is source "none" or null.
asio::awaitable<Json> check_git(App& app);
asio::awaitable<Json> check_git_both(App& app);

}  // namespace mbl
