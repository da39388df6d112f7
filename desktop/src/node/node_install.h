#pragma once
// The launcher's own Node.js: the linux-x64 distribution of one fixed
// version, from five fixed sources tried in turn, checked against the
// release's SHASUMS256.txt and installed as data/node.
#include <asio.hpp>

#include <expected>
#include <string>
#include <vector>

#include "lib/app.h"
#include "installer/download_sources.h"

namespace mbl {

inline constexpr std::string_view kNodeVersion = "v22.12.0";

// "node-v22.12.0-linux-x64.tar.xz"
std::string node_archive_name();

// The five sources in their order, from the endpoint table.
std::vector<DownloadSource> node_sources();

// Command: answers null once the new Node.js is in place, or the error
// text; download-progress events throughout. A cancelled download answers
// "Download cancelled" / "下载已取消".
asio::awaitable<std::expected<void, std::string>> install_nodejs(App& app);

}  // namespace mbl
