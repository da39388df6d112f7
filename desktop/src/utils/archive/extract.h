#pragma once
// The one archive extractor: ZIP (stored, deflate, bzip2, zstd, lzma),
// tar.gz and tar.xz. Every entry is checked before it is written (see
// entry_path.h) and the whole archive is extracted into a staging folder
// beside the target, which takes the target's place only when every entry
// succeeded: a bad, truncated or cancelled archive leaves the target as it
// was. The target ends up holding exactly the archive's content.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mbl::archive {

struct EntryProgress {
  std::size_t index = 0;               // 0 for the first entry
  std::optional<std::size_t> total;    // known for ZIPs, for tars when counted
  std::string_view path;               // the entry's checked path
};

struct ExtractOptions {
  // Release archives and Node.js tarballs hold one top folder: its content
  // becomes the target's content. An archive with anything else at its top
  // is extracted as it is.
  bool strip_top_folder = false;
  // A tar has no directory: count its entries in a first pass, so that
  // EntryProgress::total is known (costs a second decompression).
  bool count_entries = false;
  // Called after each entry has been written.
  std::function<void(const EntryProgress&)> on_entry;
  // Asked before each entry (with its index); true stops the extraction.
  std::function<bool(std::size_t index)> cancelled;
};

// The error of an extraction that `cancelled` stopped.
inline constexpr std::string_view kExtractionCancelled = "extraction cancelled";

// Extracts `archive_file` as the folder `target` (whose parent is created
// when missing). Answers the number of entries or one error text.
std::expected<std::size_t, std::string> extract_archive(const std::filesystem::path& archive_file,
                                                        const std::filesystem::path& target,
                                                        const ExtractOptions& options = {});

}  // namespace mbl::archive
