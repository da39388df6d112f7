#pragma once
// The transfer of one downloaded archive: the body of a chosen response is
// streamed into a file, with throttled progress reports and a cancel flag
// that is looked at for every arrived piece and, while nothing arrives, a
// few times a second. The caller turns the reports into its events.
#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "async/runtime.h"
#include "utils/http/client.h"
#include "utils/text.h"

namespace mbl {

// A folder of this user alone (mode 0700) under the temporary folder,
// made once per process (and again if it vanished); downloaded archives
// wait there for extraction.
std::expected<std::filesystem::path, std::string> private_download_dir();

// A new, empty file in that folder whose name ends with `name` (so its kind
// stays recognisable) and is unique, so no earlier file is ever reused.
std::expected<std::filesystem::path, std::string> new_archive_path(std::string_view name);

// One report of a transfer: its status, the fraction done (0 while the
// size is unknown) and the text for the dialog.
using DownloadProgress = std::function<void(std::string_view status, double progress, std::string_view log)>;

struct DownloadTarget {
  std::filesystem::path file;
  const std::atomic<bool>* cancel = nullptr;
  Lang lang = Lang::zh;
  // "downloading" while data flows; this status when cancelled: "cancelled"
  // for the tool installers, "error" for the version installer.
  DownloadProgress on_progress;
  std::string cancel_status = "cancelled";
  // Deleted as well when the download is cancelled (a version folder).
  std::vector<std::filesystem::path> remove_on_cancel;
  // How often the cancel flag is looked at while no data arrives.
  std::chrono::milliseconds cancel_poll{100};
};

// "Download cancelled" / "下载已取消".
std::string download_cancelled_text(Lang lang);

// Streams the body of `response` into target.file (created or truncated).
// Fails with the HTTP client's or the file system's text, leaving what was
// written; when cancelled, deletes the file (and remove_on_cancel), sends
// the cancel report and fails with download_cancelled_text. Disk work runs
// on the runtime's blocking pool.
asio::awaitable<std::expected<void, std::string>> download_to_file(Runtime& runtime,
                                                                   http::Response& response,
                                                                   DownloadTarget target);

}  // namespace mbl
