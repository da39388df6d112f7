#pragma once
// (Re)installing the npm dependencies of an installed version or of an
// installation anywhere on disk. The command answers once npm has been
// started; the install dialog learns the end from the last install-progress
// event, "done" or "error".
#include <asio.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "lib/app.h"
#include "utils/text.h"

namespace mbl {

// `version` names a version of the versions folder, or, when it holds "/",
// "\" or ":", an installation folder. Fails with "Version/Path {} not found"
// when there is no such folder, and with kFolderBusy (utils/folder_claim.h)
// while another install or npm run of this launcher works in it.
asio::awaitable<std::expected<void, std::string>> install_mossbell_dependencies(App& app,
                                                                                std::string version);

// npm install in `folder` (node/npm_install.h), whose claim the caller
// holds; a failure is sent as the final "error" event. True when npm
// succeeded and the caller goes on to finish the install.
asio::awaitable<bool> install_folder_dependencies(App& app, std::filesystem::path folder, Lang lang);

}  // namespace mbl
