#pragma once
// The names of a ZIP archive as its central directory stores them, read
// without libarchive: libarchive cuts a name at a NUL byte and rewrites
// backslashes, and it can only convert the names of a whole archive from
// one character set, while the UTF-8 flag is set per entry.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace mbl::archive {

struct ZipName {
  std::string raw;       // the stored bytes
  bool utf8 = false;     // general-purpose flag bit 11
  std::uint64_t offset;  // of the entry's local header
};

// True when the file starts like a ZIP archive.
bool looks_like_zip(const std::filesystem::path& file);

// Every entry in the order of its local header (the order in which the
// archive's data is laid out, and in which libarchive's seekable ZIP reader
// hands the entries out).
std::expected<std::vector<ZipName>, std::string> read_zip_directory(
    const std::filesystem::path& file);

// The entry's name as UTF-8: flagged names as stored, others read as CP437.
std::expected<std::string, std::string> zip_name_utf8(const ZipName& name);

}  // namespace mbl::archive
