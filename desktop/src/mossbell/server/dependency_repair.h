#pragma once
// The repair loop's command: the packages the server reported missing are
// installed with npm into its installation, and the frontend is told to
// start the server again.
#include <asio.hpp>

#include <expected>
#include <string>
#include <vector>

#include "lib/app.h"

namespace mbl {

// Null at once for an empty list. Refused: a folder that is not a known
// installation, and a list whose packages are all present already (npm
// cannot help then, and a restart would only fail the same way), and a
// folder another install or npm run of this launcher works in. Otherwise
// npm's error, or null after "bell-dep-repaired".
asio::awaitable<std::expected<void, std::string>> repair_missing_deps(App& app,
                                                                      std::vector<std::string> packages,
                                                                      std::string qv_dir);

}  // namespace mbl
