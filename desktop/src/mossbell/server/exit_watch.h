#pragma once
// The task that lives beside a launched server: it waits for the server to
// end by itself or for a stop message, ends what is left of the server's
// process group, reports the missing packages collected from its error
// output, clears the server from ServerControl and tells the frontend.
#include <asio.hpp>

#include <filesystem>
#include <memory>

#include "async/stop_channel.h"
#include "lib/app.h"
#include "mossbell/server/missing_packages.h"
#include "platform/process.h"

namespace mbl {

// What the start hands to the watcher.
struct WatchedServer {
  std::shared_ptr<platform::Child> child;
  std::shared_ptr<MissingPackageCollector> missing;
  std::filesystem::path version_dir;
};

asio::awaitable<void> watch_server_exit(App& app, WatchedServer server, StopReceiver stop);

}  // namespace mbl
