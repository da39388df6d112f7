/*
 * Adapts the archive extractor to version installs: it drops the top folder, sends progress to the
 * install-progress event through a throttle, and turns the shared cancel flag into the extractor's
 * stop check.
 */
#include "mossbell/versions/version_archive.h"

#include "installer/install_progress.h"
#include "utils/archive/extract.h"

namespace mbl {
namespace {

constexpr Text kExtracting{"解压中: {}/{} 文件...", "Extracting: {}/{} files..."};

// Every 500th entry and the last: a release has thousands of files, and
// the dialog needs no more than that.
void report_entry(App& app, Lang lang, const archive::EntryProgress& entry) {
  if (!entry.total) return;
  const std::size_t i = entry.index, n = *entry.total;
  // With n = 2000, entries 0, 500, 1000, 1500 and 1999 report, shown as 1/2000 up to 2000/2000.
  // The fraction is i/n, so even the last report stays just under 1.0.
  if (i % 500 != 0 && i + 1 != n) return;
  emit_progress(app, events::kInstallProgress, "extracting", static_cast<double>(i) / static_cast<double>(n),
                say(kExtracting, lang, i + 1, n));
}

}  // namespace

std::expected<void, std::string> extract_version_archive(App& app, const std::filesystem::path& archive_file,
                                                         const std::filesystem::path& folder, Lang lang,
                                                         const std::atomic<bool>& cancel) {
  archive::ExtractOptions options;
  options.top_folder = archive::TopFolder::drop_first_part;
  options.on_entry = [&app, lang](const archive::EntryProgress& entry) { report_entry(app, lang, entry); };
  options.cancelled = [&cancel](std::size_t index) { return index % 10 == 0 && cancel.load(); };
  auto extracted = archive::extract_archive(archive_file, folder, options);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  return {};
}

}  // namespace mbl
