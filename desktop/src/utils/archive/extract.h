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
#include <utility>

namespace mbl::archive {

struct EntryProgress {
  std::size_t index = 0;               // 0 for the first entry
  std::optional<std::size_t> total;    // known for ZIPs, for tars when counted
  // The entry's checked path, without its first part under
  // TopFolder::drop_first_part.
  std::string_view path;
};

// What becomes of the folder at the top of an archive.
enum class TopFolder {
  // Extracted as it is.
  keep,
  // Runtime tarballs hold one top folder: its content becomes the target's
  // content. An archive with anything else at its top is extracted as it is.
  strip_if_single,
  // MossBell release archives: the first part of every entry's name is
  // dropped, whatever else sits at the top, and an entry with nothing left
  // (the top folder itself, a file beside it) is skipped. A release that
  // ships a stray file beside its top folder still puts server.js at the
  // target's root. A symbolic link entry becomes a plain file holding the
  // link's target text, as the release's own system extracts it.
  drop_first_part,
};

struct ExtractOptions {
  TopFolder top_folder = TopFolder::keep;
  // A tar has no directory: count its entries in a first pass, so that
  // EntryProgress::total is known (costs a second decompression).
  bool count_entries = false;
  // Called after each entry has been written; an entry that
  // TopFolder::drop_first_part skips is not reported.
  std::function<void(const EntryProgress&)> on_entry;
  // Asked before each entry (with its index); true stops the extraction.
  std::function<bool(std::size_t index)> cancelled;
};

// The error of an extraction that `cancelled` stopped.
inline constexpr std::string_view kExtractionCancelled = "extraction cancelled";

// An archive extracted into its staging folder beside the target, waiting
// to take the target's place. The staging folder (and whatever of it has
// not moved in) is removed with the object.
class StagedArchive {
 public:
  StagedArchive(std::filesystem::path staging, std::filesystem::path content,
                std::filesystem::path target, std::size_t entries)
      : staging_(std::move(staging)), content_(std::move(content)), target_(std::move(target)),
        entries_(entries) {}
  StagedArchive(StagedArchive&& other) noexcept;
  StagedArchive& operator=(StagedArchive&&) = delete;
  ~StagedArchive();

  // The folder that becomes the target: the archive's content.
  const std::filesystem::path& content() const { return content_; }
  std::size_t entries() const { return entries_; }
  // The content takes the target's place (utils/folder_swap.h).
  std::expected<void, std::string> swap_in() const;

 private:
  std::filesystem::path staging_;
  std::filesystem::path content_;
  std::filesystem::path target_;
  std::size_t entries_ = 0;
};

// Extracts `archive_file` into a staging folder beside `target` (whose
// parent is created when missing), for a caller that checks the content
// before it moves in. On failure nothing of it is left.
std::expected<StagedArchive, std::string> stage_archive(const std::filesystem::path& archive_file,
                                                        const std::filesystem::path& target,
                                                        const ExtractOptions& options = {});

// Extracts `archive_file` as the folder `target`: staged, then swapped in.
// Answers the number of entries or one error text.
std::expected<std::size_t, std::string> extract_archive(const std::filesystem::path& archive_file,
                                                        const std::filesystem::path& target,
                                                        const ExtractOptions& options = {});

}  // namespace mbl::archive
