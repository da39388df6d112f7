#pragma once
// The start of the MossBell server of the selected installation: the
// server port freed, the installation checked and its missing packages
// installed, Node.js launched on its server.js, the server recorded in
// ServerControl and its output and end watched. The command answers once
// the process runs; everything after that is reported by events.
#include <asio.hpp>

#include <expected>
#include <string>

#include "lib/app.h"

namespace mbl {

// Holds the stop channel's lock for its whole run, so that a stop, a status
// query or a second start waits for it.
asio::awaitable<std::expected<void, std::string>> start_mossbell(App& app);

}  // namespace mbl
