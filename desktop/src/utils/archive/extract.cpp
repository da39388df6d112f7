/*
 * Extracts a ZIP or tar archive into a fresh staging folder beside the target and can then move
 * the result into place. stage_archive switches the thread to a UTF-8 locale, makes the staging
 * folder and runs extract_into. For a ZIP, extract_into first reads the central directory and
 * refuses bad names before anything is written. It then walks the reader's entries, checks each
 * name, maps it through the TopFolder option and hands it to Extraction::entry, which writes
 * through a StagingWriter. The StagedArchive owns the staging folder and removes it when
 * destroyed; swap_in moves its content over the target.
 */
#include "utils/archive/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include <locale.h>
#include <unistd.h>

#include "utils/archive/entry_path.h"
#include "utils/archive/staging_writer.h"
#include "utils/archive/zip_directory.h"
#include "utils/folder_swap.h"

namespace mbl::archive {
namespace {

namespace fs = std::filesystem;
using ReaderPtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// libarchive converts names to the thread's character set; under the "C"
// locale every name outside ASCII would fail, so this thread reads UTF-8.
class Utf8ThreadLocale {
 public:
  // newlocale fails when the system has no C.UTF-8 locale; loc_ then stays null and the thread
  // keeps its current locale.
  Utf8ThreadLocale() : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (loc_) previous_ = uselocale(loc_);
  }
  // Restores the earlier locale before freeing this one, since a locale still in use by a thread
  // must not be freed.
  ~Utf8ThreadLocale() {
    if (!loc_) return;
    uselocale(previous_);
    freelocale(loc_);
  }
  Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
  Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

 private:
  locale_t loc_;
  locale_t previous_ = nullptr;
};

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string reader_error(struct archive* a, std::string_view what) {
  const char* detail = archive_error_string(a);
  return fmt::format("{}: {}", what, detail ? detail : "archive read error");
}

// Only the formats asked for are enabled. A ZIP uses the seekable ZIP reader; anything else is
// tried as tar, either plain or through gzip or xz. 64 KiB is the read block size.
std::expected<ReaderPtr, std::string> open_reader(const fs::path& file, bool zip) {
  ReaderPtr a(archive_read_new(), archive_read_free);
  if (zip) {
    archive_read_support_format_zip_seekable(a.get());
  } else {
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_xz(a.get());
  }
  if (archive_read_open_filename(a.get(), file.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected(reader_error(a.get(), "cannot open archive"));
  return a;
}

// A separate full pass that decompresses the tar to count headers, skipping each body. Any read
// error gives nullopt, so progress runs without a total instead of failing the extraction.
std::optional<std::size_t> count_tar_entries(const fs::path& file) {
  auto a = open_reader(file, false);
  if (!a) return std::nullopt;
  std::size_t n = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a->get(), &entry);
    if (r == ARCHIVE_EOF) return n;
    if (r != ARCHIVE_OK || archive_read_data_skip(a->get()) != ARCHIVE_OK) return std::nullopt;
    ++n;
  }
}

// Each block is written at the offset the reader reports rather than appended, so gaps between the
// blocks of a sparse entry stay holes; end tracks the highest byte written.
std::expected<void, std::string> copy_data(struct archive* a, archive_entry* entry, int fd,
                                           const std::string& rel) {
  la_int64_t end = 0;
  for (;;) {
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &buf, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    // A warning here is a checksum mismatch or a short entry: the data is bad.
    if (r != ARCHIVE_OK) return std::unexpected(reader_error(a, fmt::format("cannot read {}", rel)));
    const char* p = static_cast<const char*>(buf);
    for (size_t done = 0; done < size;) {
      // pwrite may write less than asked, so the loop writes the rest and retries after EINTR.
      const ssize_t n = ::pwrite(fd, p + done, size - done, offset + static_cast<la_int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(fmt::format("cannot write {}: {}", rel, errno_text(errno)));
      }
      done += static_cast<size_t>(n);
    }
    end = std::max(end, offset + static_cast<la_int64_t>(size));
  }
  // A sparse file may end in a hole.
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > end &&
      ::ftruncate(fd, archive_entry_size(entry)) != 0)
    return std::unexpected(fmt::format("cannot write {}: {}", rel, errno_text(errno)));
  return {};
}

// State for one pass over the archive. files holds regular files, plus links written as files
// under drop_first_part, and these are the only allowed hard-link sources. taken holds every
// non-folder path, so a second entry at the same path is refused instead of overwriting. A folder
// entry may repeat.
struct Extraction {
  struct archive* reader;
  StagingWriter& writer;
  const ExtractOptions& options;
  std::set<std::string> files;  // regular files written so far
  std::set<std::string> taken;  // every non-folder path written so far

  // Where an entry's checked path lands below the target; empty for an
  // entry that has nothing left once its top folder is dropped.
  std::string placed(const std::string& checked) const {
    // Example: "pkg/bin/x" becomes "bin/x", and "pkg" becomes empty.
    if (options.top_folder != TopFolder::drop_first_part) return checked;
    const auto slash = checked.find('/');
    return slash == std::string::npos ? std::string() : checked.substr(slash + 1);
  }

  std::expected<void, std::string> entry(archive_entry* e, const std::string& raw,
                                         const std::string& rel) {
    const char* hardlink = archive_entry_hardlink(e);
    const auto type = archive_entry_filetype(e);
    if (type == AE_IFDIR) return writer.directory(rel, archive_entry_perm(e));
    // Folders return before this check. A folder entry over a path a file already holds fails in
    // StagingWriter::directory instead.
    if (!taken.insert(rel).second) return std::unexpected(unsafe_entry_text(raw, "duplicate entry"));
    if (hardlink) {
      // The hard-link name is checked and placed like any entry name. Its source must be a regular
      // file written earlier in this run, so a link to a folder, a symlink or a later entry is
      // refused.
      auto existing = safe_entry_path(hardlink);
      if (!existing || !files.contains(placed(*existing)))
        return std::unexpected(unsafe_entry_text(raw, "hard link to no file extracted before it"));
      return writer.hardlink(rel, placed(*existing));
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(e);
      // Releases are packed for Windows, where such an entry extracts as an
      // ordinary file holding the link's target text: a release is the same
      // set of files wherever it is installed.
      if (options.top_folder == TopFolder::drop_first_part) {
        // A null target writes an empty file. The path joins files so that a later hard link may
        // point at it.
        auto written = writer.link_as_file(rel, target ? target : "", archive_entry_perm(e));
        if (written) files.insert(rel);
        return written;
      }
      // A single top folder is stripped only after the extraction: a link
      // may not climb out of it.
      const std::size_t root_depth = options.top_folder == TopFolder::strip_if_single ? 1 : 0;
      auto ok = check_link_target(rel, target ? target : "", root_depth);
      if (!ok) return std::unexpected(unsafe_entry_text(raw, ok.error()));
      // target cannot be null here, because a missing or empty one was refused by
      // check_link_target.
      return writer.symlink(rel, target);
    }
    if (type != AE_IFREG)
      return std::unexpected(unsafe_entry_text(raw, "not a file, folder or link (device, FIFO or socket)"));
    // create_file opens with O_EXCL, so a path that a symlink or folder already holds is never
    // written through.
    auto fd = writer.create_file(rel, archive_entry_perm(e));
    if (!fd) return std::unexpected(fd.error());
    auto copied = copy_data(reader, e, *fd, rel);
    // A close error replaces the result only when the copy itself succeeded, so the first error is
    // kept. The descriptor is closed either way.
    if (::close(*fd) != 0 && copied)
      copied = std::unexpected(fmt::format("cannot write {}: {}", rel, errno_text(errno)));
    if (copied) files.insert(rel);
    return copied;
  }
};

// Extracts every entry into `staging`.
std::expected<std::size_t, std::string> extract_into(const fs::path& file, const fs::path& staging,
                                                     const ExtractOptions& options) {
  // The format is decided by the file's first bytes, not its name.
  const bool zip = looks_like_zip(file);
  std::vector<ZipName> zip_names;
  if (zip) {
    auto names = read_zip_directory(file);
    if (!names) return std::unexpected("cannot read archive: " + names.error());
    zip_names = std::move(*names);
    // Refuse before a single byte is written.
    for (const auto& n : zip_names)
      if (auto ok = safe_entry_path(n.raw); !ok) return std::unexpected(unsafe_entry_text(n.raw, ok.error()));
  }
  // For a tar, total stays empty unless counting was asked for and the counting pass read the
  // whole archive.
  std::optional<std::size_t> total;
  if (zip)
    total = zip_names.size();
  else if (options.count_entries)
    total = count_tar_entries(file);

  auto reader = open_reader(file, zip);
  if (!reader) return std::unexpected(reader.error());
  auto writer = StagingWriter::open(staging);
  if (!writer) return std::unexpected(writer.error());
  // run only borrows reader and writer, which this function owns, so run must not outlive this
  // scope.
  Extraction run{reader->get(), *writer, options, {}, {}};

  std::size_t index = 0;
  // index counts every header read, including skipped and root entries. At EOF it equals the entry
  // count, which is the value returned.
  for (;; ++index) {
    // cancelled is asked before each header, and once more after the last entry, with index equal
    // to the entry count.
    if (options.cancelled && options.cancelled(index)) return std::unexpected(std::string(kExtractionCancelled));
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(reader->get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return std::unexpected(reader_error(reader->get(), "cannot read archive"));

    std::string raw;
    if (zip) {
      // The reader handed out more entries than the directory lists.
      if (index >= zip_names.size()) return std::unexpected("cannot read archive: inconsistent ZIP directory");
      // The directory was read in data order, as the reader hands entries
      // out; a name both can read the same way must agree.
      const auto& stored = zip_names[index].raw;
      const char* seen = archive_entry_pathname(e);
      // Only names of printable ASCII without backslashes are compared, since the reader may
      // convert or rewrite other bytes. Other names are used from the directory without
      // comparison.
      const bool plain = std::all_of(stored.begin(), stored.end(), [](char c) {
        return c != '\\' && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80;
      });
      if (plain && (!seen || stored != seen))
        return std::unexpected("cannot read archive: inconsistent ZIP directory");
      // From here on the name is the central directory's, decoded as UTF-8 or CP437, not the one
      // the reader reports.
      auto name = zip_name_utf8(zip_names[index]);
      if (!name) return std::unexpected(unsafe_entry_text(zip_names[index].raw, name.error()));
      raw = std::move(*name);
    } else {
      const char* name = archive_entry_pathname(e);
      if (!name) return std::unexpected("cannot read archive: an entry has no readable name");
      raw = name;
    }
    auto checked = safe_entry_path(raw);
    if (!checked) return std::unexpected(unsafe_entry_text(raw, checked.error()));
    const std::string rel = run.placed(*checked);
    // Under drop_first_part, an entry that loses everything ("pkg" or "pkg/") is skipped without a
    // progress report. Under the other modes, an empty path is the root itself: it is not written
    // but is still reported.
    if (rel.empty() && options.top_folder == TopFolder::drop_first_part) continue;
    if (!rel.empty()) {
      if (auto done = run.entry(e, raw, rel); !done) return std::unexpected(done.error());
    }
    if (options.on_entry) options.on_entry({index, total, rel});
  }
  // The reader must hand out exactly as many entries as the directory lists.
  if (zip && index != zip_names.size())
    return std::unexpected("cannot read archive: inconsistent ZIP directory");
  // Folder modes are applied only after every entry is in, so a read-only folder never blocks a
  // later write below it.
  if (auto done = writer->finish(); !done) return std::unexpected(done.error());
  return index;
}

// The folder to move into place: the single top folder when asked for and
// present, else the staging folder itself.
fs::path content_root(const fs::path& staging, bool strip) {
  // Example: a staging folder holding only "node/" gives staging/node. One holding "a/" and
  // "b.txt", or only a symlink to a folder, gives staging itself. Any error also falls back to
  // staging.
  if (!strip) return staging;
  std::error_code ec;
  fs::directory_iterator it(staging, ec), end;
  if (ec || it == end) return staging;
  const fs::path only = it->path();
  if (!it->is_directory(ec) || it->is_symlink(ec) || ++it != end) return staging;
  return only;
}

}  // namespace

// The moved-from object gets an empty staging path, so its destructor removes nothing.
StagedArchive::StagedArchive(StagedArchive&& other) noexcept
    : staging_(std::exchange(other.staging_, {})),
      content_(std::move(other.content_)),
      target_(std::move(other.target_)),
      entries_(other.entries_) {}

// Errors are ignored, since a destructor cannot report them.
StagedArchive::~StagedArchive() {
  std::error_code ignored;
  if (!staging_.empty()) fs::remove_all(staging_, ignored);
}

// content_ is either staging_ or its single top folder, so the swap moves the whole staging folder
// or just that folder.
std::expected<void, std::string> StagedArchive::swap_in() const { return swap_folder(content_, target_); }

std::expected<StagedArchive, std::string> stage_archive(const fs::path& archive_file, const fs::path& target_in,
                                                        const ExtractOptions& options) {
  // Held for the whole call, so every name the reader converts on this thread is read as UTF-8.
  // The earlier locale returns at scope exit.
  Utf8ThreadLocale utf8;
  std::error_code ec;
  // Made absolute and normalised, so "out/" or "x/../out" names its real parent. A trailing slash
  // leaves an empty filename, which the next step removes: "/a/out/" becomes "/a/out".
  fs::path target = fs::absolute(target_in, ec).lexically_normal();
  if (ec) return std::unexpected(fmt::format("bad target {}: {}", target_in.string(), ec.message()));
  if (target.filename().empty()) target = target.parent_path();
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", target.parent_path().string(), ec.message()));

  // The staging folder is made inside the target's parent, which the step above created.
  auto staging = new_folder_beside(target, "staging");
  if (!staging) return std::unexpected(staging.error());
  auto count = extract_into(archive_file, *staging, options);
  if (!count) {
    // The partial staging folder is removed here, since no StagedArchive exists yet to remove it.
    fs::remove_all(*staging, ec);
    return std::unexpected(count.error());
  }
  auto content = content_root(*staging, options.top_folder == TopFolder::strip_if_single);
  return StagedArchive(std::move(*staging), std::move(content), std::move(target), *count);
}

// If swap_in fails, staged is destroyed on return and the staging folder goes with it.
std::expected<std::size_t, std::string> extract_archive(const fs::path& archive_file, const fs::path& target,
                                                        const ExtractOptions& options) {
  auto staged = stage_archive(archive_file, target, options);
  if (!staged) return std::unexpected(staged.error());
  if (auto swapped = staged->swap_in(); !swapped) return std::unexpected(swapped.error());
  return staged->entries();
}

}  // namespace mbl::archive
