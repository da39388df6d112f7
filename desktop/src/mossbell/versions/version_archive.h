#pragma once
// A downloaded release archive extracted into its version folder: the
// archive's top folder is dropped from every entry, progress goes out as
// "extracting" install-progress events, and the cancel flag is looked at
// every tenth entry. Blocking: run it on the blocking pool.
#include <atomic>
#include <expected>
#include <filesystem>
#include <string>

#include "lib/app.h"
#include "utils/text.h"

namespace mbl {

// The error is the extractor's text; archive::kExtractionCancelled when the
// flag stopped it. Either way the version folder is as it was before.
std::expected<void, std::string> extract_version_archive(App& app, const std::filesystem::path& archive_file,
                                                         const std::filesystem::path& folder, Lang lang,
                                                         const std::atomic<bool>& cancel);

}  // namespace mbl
