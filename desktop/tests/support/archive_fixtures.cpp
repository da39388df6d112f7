/*
 * Builds archive fixtures in memory: ZIP files assembled byte by byte, with each entry's data
 * compressed by libarchive's write filters, and tar archives written by libarchive in
 * pax-restricted form under gzip or xz. For a ZIP, every item appends a local header, its name and
 * packed data while a matching central directory record is kept aside; the records follow all the
 * data, and an end record gives their count, size and offset. `filtered` runs data through one
 * filter with the raw format, and deflate and LZMA then strip the gzip or lzma-alone framing to
 * leave the bare stream a ZIP entry holds. Item options such as a wrong CRC, the UTF-8 flag, a
 * Unix mode or a reversed directory yield unusual archives.
 */
#include "support/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace mbl::testing {
namespace {

using Method = ZipItem::Method;

// One stream of `data` through a libarchive write filter, with no archive
// format around it.
std::string filtered(const std::string& data, int (*add_filter)(struct archive*)) {
  // The buffer is twice the input plus 4096 bytes, e.g. 4296 for 100 bytes; output growing past it
  // makes a write fail and the call throw.
  std::string out(data.size() * 2 + 4096, '\0');
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  // A last block of one byte keeps the raw writer from padding, so `used` ends as the stream's
  // exact length.
  const bool ok = add_filter(a) == ARCHIVE_OK && archive_write_set_format_raw(a) == ARCHIVE_OK &&
                  archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
                  archive_write_open_memory(a, out.data(), out.size(), &used) == ARCHIVE_OK &&
                  archive_write_header(a, e) == ARCHIVE_OK &&
                  archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size()) &&
                  archive_write_close(a) == ARCHIVE_OK;
  archive_entry_free(e);
  archive_write_free(a);
  if (!ok) throw std::runtime_error("compressing a fixture failed");
  out.resize(used);
  return out;
}

// A gzip header is 10 fixed bytes, then optional fields named by the flag byte at offset 3: an
// extra field after its two-byte length, a NUL-ended name, a NUL-ended comment and a two-byte
// header CRC; the last 8 bytes are CRC and size, and what lies between is the raw deflate stream.
std::string raw_deflate(const std::string& data) {
  const std::string gz = filtered(data, archive_write_add_filter_gzip);
  std::size_t at = 10;
  const unsigned char flags = static_cast<unsigned char>(gz[3]);
  if (flags & 4) at += 2 + (static_cast<unsigned char>(gz[at]) | static_cast<unsigned char>(gz[at + 1]) << 8);
  if (flags & 8) at = gz.find('\0', at) + 1;
  if (flags & 16) at = gz.find('\0', at) + 1;
  if (flags & 2) at += 2;
  return gz.substr(at, gz.size() - at - 8);
}

// ZIP's LZMA: a short version header, the properties, then the raw stream
// of an "lzma alone" file without its 13-byte header.
std::string zip_lzma(const std::string& data) {
  const std::string alone = filtered(data, archive_write_add_filter_lzma);
  std::string out = {'\x09', '\x14', '\x05', '\x00'};
  // The 5 property bytes are kept and the 8 bytes after them, to the end of the 13-byte header,
  // are dropped.
  out += alone.substr(0, 5);
  out += alone.substr(13);
  return out;
}

std::string compress(const ZipItem& item) {
  switch (item.method) {
    case Method::store: return item.data;
    case Method::deflate: return raw_deflate(item.data);
    case Method::bzip2: return filtered(item.data, archive_write_add_filter_bzip2);
    case Method::lzma: return zip_lzma(item.data);
    case Method::zstd: return filtered(item.data, archive_write_add_filter_zstd);
  }
  return {};
}

std::uint16_t method_code(Method m) {
  switch (m) {
    case Method::store: return 0;
    case Method::deflate: return 8;
    case Method::bzip2: return 12;
    case Method::lzma: return 14;
    case Method::zstd: return 93;
  }
  return 0;
}

// Little-endian: the low 16 bits of `v` are written low byte first, so 0x0800 becomes 0x00 then
// 0x08.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

}  // namespace

// Bitwise reflected CRC-32: `0u - (crc & 1u)` is all ones when the low bit is 1 and zero
// otherwise, so the polynomial is XORed in only when a 1 is shifted out.
std::uint32_t crc32_of(const std::string& data) {
  std::uint32_t crc = 0xffffffffu;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string make_zip(const std::vector<ZipItem>& items, bool reverse_directory) {
  std::string out;
  std::vector<std::string> records;
  for (const auto& item : items) {
    // A name ending in `/` is a directory: it stores no data, uses store, and has the CRC and size
    // of empty data whatever the item holds.
    const bool is_dir = !item.name.empty() && item.name.back() == '/';
    const std::string packed = is_dir ? std::string() : compress(item);
    const Method method = is_dir ? Method::store : item.method;
    std::uint32_t crc = crc32_of(is_dir ? std::string() : item.data);
    if (item.bad_crc) crc ^= 0x5a5a5a5au;
    std::uint16_t flags = item.utf8_flag ? 0x0800 : 0;
    if (method == Method::lzma) flags |= 0x0002;  // the stream ends with a marker
    // Read before the local header is appended, this is where the entry starts, which its central
    // record points to.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());

    // The fields from version needed through extra length sit in the same order in the local
    // header and the central record, so they are built once for both.
    std::string common;
    put16(common, method == Method::store ? 10 : 63);  // version needed
    put16(common, flags);
    put16(common, method_code(method));
    put16(common, 0);       // time
    put16(common, 0x21);    // date: 1980-01-01
    put32(common, crc);
    put32(common, static_cast<std::uint32_t>(packed.size()));
    put32(common, static_cast<std::uint32_t>(is_dir ? 0 : item.data.size()));
    put16(common, static_cast<std::uint32_t>(item.name.size()));
    put16(common, 0);  // extra

    put32(out, 0x04034b50);
    out += common;
    out += item.name;
    out += packed;

    // The Unix mode goes in the upper 16 bits of the external attributes beside the MS-DOS
    // directory bit 0x10; the high byte 3 of version made by marks a Unix host.
    std::uint32_t mode = item.unix_mode.value_or(is_dir ? (S_IFDIR | 0755) : (S_IFREG | 0644));
    std::string directory;
    put32(directory, 0x02014b50);
    put16(directory, (3u << 8) | 63);  // made by Unix
    directory += common;
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, (mode << 16) | (is_dir ? 0x10 : 0));
    put32(directory, offset);
    directory += item.name;
    records.push_back(std::move(directory));
  }
  // Only the central records are reversed; the data stays in input order, so each record's offset
  // still matches.
  if (reverse_directory) std::reverse(records.begin(), records.end());
  std::string directory;
  for (const auto& r : records) directory += r;
  const std::uint32_t dir_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  // End record: disk numbers zero, entry count on this disk and in all, directory size and offset,
  // no comment; with no ZIP64 record, sizes and offsets must fit 32 bits.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(items.size()));
  put16(out, static_cast<std::uint32_t>(items.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, dir_offset);
  put16(out, 0);
  return out;
}

std::string make_tar(const std::vector<TarItem>& items, TarFilter filter) {
  // Room is 64 KiB plus, per item, twice its data and 4096 bytes, e.g. 71632 bytes for one
  // 1000-byte file.
  std::size_t budget = 1 << 16;
  for (const auto& i : items) budget += i.data.size() * 2 + 4096;
  std::string out(budget, '\0');
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (filter == TarFilter::gzip)
    archive_write_add_filter_gzip(a);
  else
    archive_write_add_filter_xz(a);
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error("tar fixture: open failed");
  for (const auto& item : items) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, item.mode);
    // Size starts at zero so only regular files declare data; a hard link is typed regular yet
    // carries its target and no data.
    archive_entry_set_size(e, 0);
    switch (item.type) {
      case TarItem::Type::file:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
        break;
      case TarItem::Type::dir: archive_entry_set_filetype(e, AE_IFDIR); break;
      case TarItem::Type::symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, item.link.c_str());
        break;
      case TarItem::Type::hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, item.link.c_str());
        break;
      case TarItem::Type::fifo: archive_entry_set_filetype(e, AE_IFIFO); break;
      case TarItem::Type::char_device:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdev(e, makedev(1, 3));
        break;
    }
    if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error("tar fixture: header failed");
    if (item.type == TarItem::Type::file && !item.data.empty() &&
        archive_write_data(a, item.data.data(), item.data.size()) != static_cast<la_ssize_t>(item.data.size()))
      throw std::runtime_error("tar fixture: data failed");
    archive_entry_free(e);
  }
  if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error("tar fixture: close failed");
  archive_write_free(a);
  out.resize(used);
  return out;
}

}  // namespace mbl::testing
