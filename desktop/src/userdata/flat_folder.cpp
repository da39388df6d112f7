/*
 * Carries out the blocking file steps of a flat folder's commands and turns each failure into the
 * text the command answers. Reads go through read_regular_file. Imports create the target
 * exclusively and write through that descriptor, so an existing entry is never replaced. Deletes
 * go name by name through remove_entry. The kind's FlatFolderTexts supply the per-kind messages,
 * and the user-data texts supply the shared ones.
 */
#include "userdata/flat_folder.h"

#include <fmt/format.h>

#include "userdata/file_name.h"
#include "userdata/unicode_case.h"
#include "userdata/user_data_texts.h"
#include "platform/utf8.h"
#include "utils/file_write.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

// fmt::runtime is needed because the patterns are string_views, not compile-time format strings;
// they are checked only when formatted.
std::string say(std::string_view pattern, const auto&... args) {
  return fmt::format(fmt::runtime(pattern), args...);
}

// The lower-cased extension of the source's own name is exactly the kind's;
// an extension that is not valid UTF-8 counts as none.
bool source_has_extension(const fs::path& source, std::string_view wanted) {
  const std::string name = source.filename().string();
  const auto extension = file_extension(name);
  // wanted has no dot. For "photo.PNG" the extension "PNG" lowers to "png" and matches;
  // "card.png.bak" does not.
  return extension && is_valid_utf8(*extension) && unicode_lower(*extension) == wanted;
}

std::expected<void, std::string> copy_into(const fs::path& target, const FileDescriptor& source,
                                           std::string_view exists) {
  // The source descriptor opened and checked earlier is the one copied from, so the bytes come
  // from the file that passed the regular-file test.
  auto copied = create_new_file(target, [&](int to) { return copy_descriptor(source.get(), to); });
  if (copied) return {};
  // This covers an entry that appeared after the caller's entry_exists check.
  if (copied.error().exists) return std::unexpected(std::string(exists));
  return std::unexpected(say(kCopyFailed, copied.error().error.message()));
}

}  // namespace

std::string read_failure_text(const ReadFailure& failure) {
  // missing and not_regular share one text, while folder and system answer the system's message.
  switch (failure.kind) {
    case ReadFailure::missing:
    case ReadFailure::not_regular:
      return std::string(kFileMissing);
    case ReadFailure::too_large:
      return std::string(kFileTooLarge);
    case ReadFailure::folder:
    case ReadFailure::system:
      break;
  }
  return failure.error.message();
}

std::expected<std::string, std::string> read_folder_file(const fs::path& folder,
                                                         const std::string& name) {
  // No limit is passed, so the whole file is read whatever its size.
  auto content = read_regular_file(folder / name);
  if (!content) return std::unexpected(read_failure_text(content.error()));
  return std::move(*content);
}

std::expected<void, std::string> import_file_from_path(const fs::path& folder,
                                                       const FlatFolder& kind,
                                                       const std::string& source) {
  // Opening comes first, so a missing source, a folder or a FIFO all answer kSourceNotAFile before
  // the extension is tested.
  const auto opened = open_regular_source(source);
  if (!opened) return std::unexpected(std::string(kSourceNotAFile));
  if (!source_has_extension(source, kind.extension))
    return std::unexpected(std::string(kind.texts.path_import_extension));
  // The target name is the source path's last component, repaired into UTF-8 where needed.
  const std::string name = to_utf8_lossy(fs::path(source).filename().string());
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The bare system text is answered here, while the bytes import wraps it in kCreateFolderFailed.
  if (ec) return std::unexpected(ec.message());
  const fs::path target = folder / name;
  // This early check only chooses the message; create_exclusive refuses an existing name in any
  // case.
  if (entry_exists(target)) return std::unexpected(std::string(kind.texts.path_import_exists));
  return copy_into(target, *opened, kind.texts.path_import_exists);
}

std::expected<void, std::string> import_file_from_bytes(const fs::path& folder,
                                                        const FlatFolder& kind,
                                                        const std::string& name,
                                                        const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(say(kCreateFolderFailed, ec.message()));
  const fs::path target = folder / name;
  if (entry_exists(target)) return std::unexpected(std::string(kind.texts.bytes_import_exists));
  // The bytes are only viewed as characters for write_all; the view lives as long as `bytes`.
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto written = create_new_file(target, [&](int fd) { return write_all(fd, content); });
  if (written) return {};
  if (written.error().exists) return std::unexpected(std::string(kind.texts.bytes_import_exists));
  return std::unexpected(say(kWriteFailed, written.error().error.message()));
}

std::expected<void, std::string> delete_folder_files(const fs::path& folder,
                                                     const std::vector<std::string>& names) {
  std::string lines;
  // Lines are joined by a single "\n", with none before the first or after the last.
  const auto add_line = [&lines](std::string line) {
    if (!lines.empty()) lines += '\n';
    lines += line;
  };
  for (const auto& name : names) {
    // A refused name is reported and skipped, and the loop goes on so every name is tried.
    if (!is_plain_name(name)) {
      add_line(say(kInvalidEntry, name));
      continue;
    }
    // A name that is already gone counts as deleted, since remove_entry answers no error for a
    // missing entry.
    if (auto ec = remove_entry(folder / name)) add_line(say(kDeleteFailed, name, ec.message()));
  }
  if (lines.empty()) return {};
  return std::unexpected(std::move(lines));
}

}  // namespace mbl
