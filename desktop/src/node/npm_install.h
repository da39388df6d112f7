#pragma once
// `npm install` of an installation folder with the launcher's settings: the
// registry of the settings, the own Node.js and Git first on npm's search
// path, every output line logged and a thinned-out share of them sent as
// install-progress. The callers send the final event themselves.
#include <asio.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "lib/app.h"

namespace mbl {

// Succeeds when npm exits with 0. After a failed run, a node_modules folder
// that this run created is removed again (one that was there before stays).
asio::awaitable<std::expected<void, std::string>> run_npm_install(App& app,
                                                                  std::filesystem::path folder);

// Whether a standard-error line of npm counts as one of its error lines.
bool is_npm_error_line(std::string_view line);

}  // namespace mbl
