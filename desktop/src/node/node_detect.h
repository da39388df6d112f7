#pragma once
// Which Node.js and npm are at hand: the system's (on the search path) and
// the launcher's own copy in the data folder. The commands only report; the
// npm runs choose their program by their own steps (npm_command.h).
#include <asio.hpp>

#include <filesystem>
#include <optional>

#include "lib/app.h"
#include "types/json.h"
#include "types/results.h"

namespace mbl {

// "node -v" of the search path; its path is where the search path finds it
// ("system" when it cannot tell).
std::optional<NodeInfo> detect_system_node();
// The program at `program`, when something is there and "-v" succeeds.
std::optional<NodeInfo> detect_local_node(const std::filesystem::path& program);

// Commands. check_nodejs looks in the order useSystemNode gives;
// check_nodejs_both answers {system, local}, the system side null when the
// search path finds the own copy; check_npm looks at the own copy's npm
// first. None of them fails: nothing found is source "none".
asio::awaitable<Json> check_nodejs(App& app);
asio::awaitable<Json> check_nodejs_both(App& app);
asio::awaitable<Json> check_npm(App& app);

}  // namespace mbl
