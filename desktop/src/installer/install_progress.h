#pragma once
// The progress events of the installers: InstallProgress records
// {status, progress, log}, "download-progress" for the tool installers and
// "install-progress" for the version and dependency installs.
#include <string_view>

#include "lib/app.h"
#include "utils/download.h"

namespace mbl {

void emit_progress(App& app, EventName event, std::string_view status, double progress,
                   std::string_view log);
// The same as "download-progress".
void emit_download_progress(App& app, std::string_view status, double progress,
                            std::string_view log);

// A download's reports, sent as `event`.
DownloadProgress progress_events(App& app, EventName event);

}  // namespace mbl
