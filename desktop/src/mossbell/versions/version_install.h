#pragma once
// Installing one MossBell release as data/mossbell/<version>: the archive
// is downloaded (a GitHub address raced across the accelerator prefixes),
// extracted with its top folder dropped, and then a background task runs
// npm install and prepares the default user's data. Every step goes out as
// install-progress; cancel_install stops the download and the extraction.
#include <asio.hpp>

#include <expected>
#include <string>

#include "lib/app.h"
#include "mossbell/versions/version_install_state.h"

namespace mbl {

// Answers once the archive is extracted and npm has been started; the
// dialog learns the end from the last event, "done" or "error". A version
// whose folder exists is left alone (answered at once); one that another
// install or npm run of this launcher is working on is refused. A failed or
// cancelled install removes the folder it made and its archive, so the
// version can be installed again.
asio::awaitable<std::expected<void, std::string>> install_mossbell_version(App& app,
                                                                           VersionInstallState& state,
                                                                           std::string version,
                                                                           std::string url);

}  // namespace mbl
