#pragma once
// The course every runtime install (Node.js, MinGit) takes: the start
// event, one HTTP client, the sources in their order, the transfer into a
// private archive file, the checksum, then the replacement of the runtime
// folder and the "done" event. A source whose archive fails its checksum,
// or whose checksum list lacks the archive, fails like any other source and
// the next one is tried. The archive file never outlives the install.
#include <asio.hpp>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "installer/download_sources.h"
#include "installer/runtime_replace.h"
#include "lib/app.h"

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

// Runs the install; the answer is nothing or the error text: that of the
// failed transfer or replacement, else, once every source failed, the
// integrity text when a source failed its checksum, else
// network_failed_text. The caller has cleared ToolInstallState's flag.
asio::awaitable<std::expected<void, std::string>> install_runtime(App& app, RuntimeInstall install);

}  // namespace mbl
