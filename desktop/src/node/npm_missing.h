#pragma once
// Installs the packages the server misses into its installation folder,
// npm's output forwarded line by line to the process log.
#include <asio.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/app.h"

namespace mbl {

// Answers when npm has ended. An empty list succeeds at once; a name that
// is not a registry package (npm_package_name.h) is refused before npm
// starts. Nothing in the folder is removed after a failure.
asio::awaitable<std::expected<void, std::string>> install_missing_packages(
    App& app, std::filesystem::path folder, std::vector<std::string> packages);

}  // namespace mbl
