#pragma once
// The course every runtime install (Node.js, MinGit) takes: the start
// event, one HTTP client, the sources in their order, the transfer into a
// private archive file, the checksum, then the replacement of the runtime
// folder and the "done" event. The archive file never outlives the install.
#include <asio.hpp>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app.h"
#include "node/download_sources.h"
#include "node/runtime_replace.h"

namespace mbl {

struct RuntimeInstall {
  SourceRun run;                        // log target, product, archive name, language
  std::vector<DownloadSource> sources;
  // Used when the chosen source carries no checksum list.
  std::string pinned_sha256;
  RuntimeLayout layout;
  // Texts in the install's language.
  std::string start_text;
  std::string extracting_text;
  std::string done_text;
  std::string network_failed_text;
  // The Node.js install also logs a failed client and the announced size.
  bool log_client_failure = false;
  bool log_total_size = false;
};

// The request limit of both runtime downloads, from request to last byte.
inline constexpr std::chrono::seconds kRuntimeRequestLimit{60};

// Runs the install; the answer is nothing or the error text. The caller
// has cleared the cancel flag.
asio::awaitable<std::expected<void, std::string>> install_runtime(App& app, RuntimeInstall install);

}  // namespace mbl
