/*
 * Lists folder entries by their own lstat status and builds the user-file list from them. A
 * symbolic link therefore counts as other, never as the file it points to. list_folder drops
 * entries whose name is not valid UTF-8 or whose status cannot be read. list_user_files keeps only
 * regular files of the wanted extension and sorts them by lower-cased name.
 */
#include "userdata/file_listing.h"

#include "userdata/file_name.h"
#include "userdata/user_data_texts.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  return EntryKind::other;
}

std::optional<ListedEntry> describe(const fs::path& path) {
  std::string name = path.filename().string();
  if (!is_valid_utf8(name)) return std::nullopt;
  struct stat st{};
  // A vanished entry or one whose status cannot be read is skipped rather than failing the
  // listing.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return ListedEntry{std::move(name), kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                     modified_ms(st.st_mtim)};
}

}  // namespace

std::optional<std::int64_t> modified_ms(const struct timespec& time) {
  if (time.tv_sec < 0) return std::nullopt;
  // With tv_sec 2 and tv_nsec 999'999'999 this gives 2000 + 999 = 2999; the fraction below a
  // millisecond is truncated.
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

std::expected<std::vector<ListedEntry>, std::error_code> list_folder(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(ec);
  std::vector<ListedEntry> entries;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (auto entry = describe(it->path())) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<std::vector<UserFileInfo>, std::string> list_user_files(const fs::path& folder,
                                                                      std::string_view extension) {
  std::error_code ec;
  // This status call does not throw. On failure it gives a status that exists() reports as false,
  // so any status failure also answers DIR_NOT_FOUND.
  if (!fs::exists(fs::status(folder, ec))) return std::unexpected(std::string(kDirNotFound));
  auto entries = list_folder(folder);
  // A folder that exists but cannot be opened answers the system's message text.
  if (!entries) return std::unexpected(entries.error().message());
  std::vector<UserFileInfo> files;
  for (auto& entry : *entries) {
    if (entry.kind != EntryKind::file) continue;
    if (!has_extension_ignoring_ascii_case(entry.name, extension)) continue;
    files.push_back({std::move(entry.name), entry.size, entry.modified_ms});
  }
  // Names that are equal after lower-casing keep their listing order.
  sort_ignoring_case(files, [](const UserFileInfo& f) -> const std::string& { return f.file_name; });
  return files;
}

}  // namespace mbl
