/*
 * Reads a ZIP file's central directory directly, without libarchive, to list entry names before
 * extraction. find_directory scans the file's tail for the end record, follows a ZIP64 locator
 * when one sits just before it, and checks that the directory lies inside the file.
 * read_zip_directory then parses each directory record into a ZipName holding its raw name, UTF-8
 * flag and local-header offset, and sorts the list by offset. zip_name_utf8 turns a name into
 * UTF-8, converting from CP437 when the name is not flagged UTF-8 and holds non-ASCII bytes.
 */
#include "utils/archive/zip_directory.h"

#include <fmt/format.h>
#include <iconv.h>

#include <algorithm>
#include <fstream>

namespace mbl::archive {
namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;

// Little-endian read of `bytes` bytes starting at `at`; the caller must have checked that they lie
// inside b. Bytes 01 02 read as 0x0201.
std::uint64_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// clear() resets the end or fail state an earlier short read left, so the seek works. Any short
// read is reported as a truncated directory.
std::expected<std::string, std::string> read_at(std::ifstream& in, std::uint64_t at, std::size_t n) {
  std::string buf(n, '\0');
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  in.read(buf.data(), static_cast<std::streamsize>(n));
  if (static_cast<std::size_t>(in.gcount()) != n) return std::unexpected("truncated ZIP directory");
  return buf;
}

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// Example: a 1000-byte file is read whole, while a 1 MiB file has only its last 65557 bytes read.
std::expected<Directory, std::string> find_directory(std::ifstream& in, std::uint64_t file_size) {
  // The end record sits in the last 22 bytes plus a comment of up to 64 KiB.
  const std::uint64_t tail = std::min<std::uint64_t>(file_size, 22 + 65535);
  auto buf = read_at(in, file_size - tail, tail);
  if (!buf) return std::unexpected(buf.error());
  std::size_t pos = std::string::npos;
  // Searches backwards from the last place a 22-byte record fits, so the record nearest the end
  // wins; a buffer under 22 bytes is not searched.
  for (std::size_t i = buf->size() >= 22 ? buf->size() - 22 + 1 : 0; i-- > 0;) {
    if (le(*buf, i, 4) == kEndOfDirectory) {
      pos = i;
      break;
    }
  }
  if (pos == std::string::npos) return std::unexpected("no ZIP central directory");
  // Fields of the end record: the directory offset is at 16, its size at 12 and the entry count at
  // 10.
  Directory d{le(*buf, pos + 16, 4), le(*buf, pos + 12, 4), le(*buf, pos + 10, 2)};
  const std::uint64_t end_at = file_size - tail + pos;
  // A 20-byte ZIP64 locator sits just before the end record. When it is found, the ZIP64 end
  // record it points to replaces the 32-bit values.
  if (end_at >= 20) {
    auto locator = read_at(in, end_at - 20, 20);
    if (locator && le(*locator, 0, 4) == kZip64Locator) {
      auto record = read_at(in, le(*locator, 8, 8), 56);
      if (!record || le(*record, 0, 4) != kZip64End) return std::unexpected("bad ZIP64 directory");
      d = {le(*record, 48, 8), le(*record, 40, 8), le(*record, 32, 8)};
    }
  }
  // Written as a subtraction so that a huge size cannot overflow the sum.
  if (d.offset > file_size || d.size > file_size - d.offset)
    return std::unexpected("ZIP central directory out of bounds");
  return d;
}

// The local-header offset, taken from the ZIP64 extra field when the
// 32-bit field is saturated.
std::uint64_t local_offset(const std::string& dir, std::size_t at, std::size_t extra_at,
                           std::size_t extra_len) {
  // In the ZIP64 extra field, the 8-byte sizes come before the offset only for those size fields
  // that are saturated. So with both saturated, the offset sits 16 bytes into the field. When no
  // usable field is found, the saturated value is returned.
  std::uint64_t offset = le(dir, at + 42, 4);
  if (offset != 0xffffffffu) return offset;
  const bool big_size = le(dir, at + 24, 4) == 0xffffffffu;
  const bool big_csize = le(dir, at + 20, 4) == 0xffffffffu;
  for (std::size_t p = extra_at; p + 4 <= extra_at + extra_len;) {
    const auto id = le(dir, p, 2);
    const auto len = le(dir, p + 2, 2);
    if (id == 0x0001) {
      const std::size_t field = p + 4 + (big_size ? 8 : 0) + (big_csize ? 8 : 0);
      if (field + 8 <= p + 4 + len) return le(dir, field, 8);
    }
    p += 4 + len;
  }
  return offset;
}

}  // namespace

// Compares the first four bytes against two signatures; a missing or shorter file is not a ZIP.
bool looks_like_zip(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 'P' && magic[1] == 'K' &&
         ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

std::expected<std::vector<ZipName>, std::string> read_zip_directory(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot open archive");
  in.seekg(0, std::ios::end);
  const auto file_size = static_cast<std::uint64_t>(in.tellg());
  auto d = find_directory(in, file_size);
  if (!d) return std::unexpected(d.error());
  auto dir = read_at(in, d->offset, d->size);
  if (!dir) return std::unexpected(dir.error());

  std::vector<ZipName> names;
  std::size_t at = 0;
  // The count comes from the end record. Each record is checked against dir once for its fixed
  // 46-byte header and again with its variable parts, so a wrong count or length fails instead of
  // reading past the end.
  for (std::uint64_t i = 0; i < d->entries; ++i) {
    if (at + 46 > dir->size() || le(*dir, at, 4) != kDirectoryEntry)
      return std::unexpected("bad ZIP central directory");
    const std::size_t name_len = le(*dir, at + 28, 2);
    const std::size_t extra_len = le(*dir, at + 30, 2);
    const std::size_t comment_len = le(*dir, at + 32, 2);
    if (at + 46 + name_len + extra_len + comment_len > dir->size())
      return std::unexpected("bad ZIP central directory");
    ZipName n;
    n.raw = dir->substr(at + 46, name_len);
    // Flag bit 0x0800 marks the name as UTF-8.
    n.utf8 = (le(*dir, at + 8, 2) & 0x0800) != 0;
    n.offset = local_offset(*dir, at, at + 46 + name_len, extra_len);
    names.push_back(std::move(n));
    at += 46 + name_len + extra_len + comment_len;
  }
  // Sorted by local-header offset, the order in which entries lie in the data; extract_into
  // matches entries by this order. Equal offsets end up next to each other and are refused.
  std::stable_sort(names.begin(), names.end(),
                   [](const ZipName& a, const ZipName& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (names[i].offset == names[i - 1].offset)
      return std::unexpected("two ZIP entries share one local header");
  }
  return names;
}

// A name that is flagged UTF-8 or is all ASCII is returned unchanged. Otherwise it is converted
// from CP437, and a missing converter or a failed conversion is an error.
std::expected<std::string, std::string> zip_name_utf8(const ZipName& name) {
  const bool ascii = std::all_of(name.raw.begin(), name.raw.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (name.utf8 || ascii) return name.raw;
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::unexpected("no CP437 conversion available");
  // Three output bytes per input byte, enough for any CP437 character in UTF-8; the unused tail is
  // cut off after the conversion.
  std::string out(name.raw.size() * 3, '\0');
  char* in_ptr = const_cast<char*>(name.raw.data());
  std::size_t in_left = name.raw.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const auto rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::unexpected("entry name is not CP437");
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace mbl::archive
