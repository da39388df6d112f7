#include "extensions/zip_entries.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "utils/archive/zip_directory.h"
#include "utils/file_write.h"
#include "platform/utf8.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::error_code(err, std::system_category()).message(); }

std::string reason_of(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "archive read error";
}

}  // namespace

struct ZipEntries::Reader {
  struct archive* a = archive_read_new();
  ~Reader() { archive_read_free(a); }
};

ZipEntries::ZipEntries(std::unique_ptr<Reader> reader, std::vector<std::string> names)
    : reader_(std::move(reader)), names_(std::move(names)) {}
ZipEntries::ZipEntries(ZipEntries&&) noexcept = default;
ZipEntries::~ZipEntries() = default;

std::expected<ZipEntries, std::string> ZipEntries::open(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  ::close(fd);
  auto directory = archive::read_zip_directory(file);
  if (!directory) return std::unexpected("invalid Zip archive: " + directory.error());
  std::vector<std::string> names;
  for (const auto& entry : *directory) {
    auto name = archive::zip_name_utf8(entry);
    if (!name) return std::unexpected("invalid Zip archive: " + name.error());
    names.push_back(std::move(*name));
  }
  auto reader = std::make_unique<Reader>();
  // libarchive finds no format in an archive without entries; there is
  // nothing to open then.
  if (names.empty()) return ZipEntries(std::move(reader), std::move(names));
  archive_read_support_format_zip_seekable(reader->a);
  if (archive_read_open_filename(reader->a, file.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected("invalid Zip archive: " + reason_of(reader->a));
  return ZipEntries(std::move(reader), std::move(names));
}

std::expected<std::string, std::string> ZipEntries::next() {
  archive_entry* entry = nullptr;
  const int r = archive_read_next_header(reader_->a, &entry);
  // Names come from the directory reader; a warning about converting
  // libarchive's own copy of a name does not matter here.
  if (r == ARCHIVE_EOF || next_ >= names_.size())
    return std::unexpected("invalid Zip archive: the directory lists more entries than the archive holds");
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::unexpected("invalid Zip archive: " + reason_of(reader_->a));
  if (archive_entry_is_encrypted(entry))
    return std::unexpected(fmt::format("unsupported Zip archive: encrypted entry {}", names_[next_]));
  return names_[next_++];
}

std::expected<void, std::string> ZipEntries::read(const Sink& sink) {
  for (;;) {
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(reader_->a, &buf, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    // A warning here is a checksum mismatch or a short entry: the data is bad.
    if (r != ARCHIVE_OK) return std::unexpected(reason_of(reader_->a));
    if (auto taken = sink(std::string_view(static_cast<const char*>(buf), size)); !taken) return taken;
  }
}

std::expected<std::string, std::string> ZipEntries::read_text() {
  std::string text;
  auto done = read([&](std::string_view chunk) -> std::expected<void, std::string> {
    text.append(chunk);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  if (!is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  return text;
}

std::expected<TempArchiveFile, std::string> TempArchiveFile::write(const std::vector<std::uint8_t>& bytes) {
  std::string pattern = (fs::temp_directory_path() / "mossbell-extension-XXXXXX.zip").string();
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) return std::unexpected(errno_text(errno));
  TempArchiveFile file{fs::path(pattern)};
  const auto ec = write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ::close(fd);
  if (ec) return std::unexpected(ec.message());
  return file;
}

TempArchiveFile::~TempArchiveFile() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove(path_, ec);
}

bool is_manifest_entry_name(std::string_view name) {
  return name == "manifest.json" || name.ends_with("/manifest.json");
}

}  // namespace mbl
