/*
 * Builds a {status, progress, log} JSON object and emits it as an app event; progress_events wraps
 * this in a callback that downloads can call.
 */
#include "installer/install_progress.h"

namespace mbl {

void emit_progress(App& app, EventName event, std::string_view status, double progress,
                   std::string_view log) {
  Json payload = Json::object();
  payload["status"] = status;
  payload["progress"] = progress;
  payload["log"] = log;
  app.emit(event, payload);
}

void emit_download_progress(App& app, std::string_view status, double progress,
                            std::string_view log) {
  emit_progress(app, events::kDownloadProgress, status, progress, log);
}

DownloadProgress progress_events(App& app, EventName event) {
  // The callback holds app by reference, so it must not outlive the App.
  return [&app, event](std::string_view status, double progress, std::string_view log) {
    emit_progress(app, event, status, progress, log);
  };
}

}  // namespace mbl
