#pragma once
// Archives made at test time. ZIPs are laid out byte by byte here, so that a
// test controls every name byte, flag, method and checksum (libarchive's
// writer only stores and deflates, and refuses hostile names); tars are
// written with libarchive.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mbl::testing {

struct ZipItem {
  enum class Method { store, deflate, bzip2, lzma, zstd };
  ZipItem(std::string n, std::string d, Method m = Method::deflate, bool utf8 = false,
          std::optional<std::uint32_t> mode = std::nullopt, bool corrupt = false)
      : name(std::move(n)), data(std::move(d)), method(m), utf8_flag(utf8), unix_mode(mode), bad_crc(corrupt) {}
  std::string name;  // stored as is: may hold "\\", "..", NUL or CP437 bytes
  std::string data;  // for a link: its target
  Method method = Method::deflate;
  bool utf8_flag = false;
  // Unix mode with type bits (S_IFREG | 0644, S_IFLNK | 0777, ...); a name
  // ending in "/" is a folder either way.
  std::optional<std::uint32_t> unix_mode;
  bool bad_crc = false;
};
// `reverse_directory`: the central directory lists the entries in the
// opposite order of their data, as some writers do.
std::string make_zip(const std::vector<ZipItem>& items, bool reverse_directory = false);

struct TarItem {
  enum class Type { file, dir, symlink, hardlink, fifo, char_device };
  TarItem(std::string n, Type t = Type::file, std::string d = {}, std::string l = {}, unsigned m = 0644)
      : name(std::move(n)), type(t), data(std::move(d)), link(std::move(l)), mode(m) {}
  std::string name;
  Type type = Type::file;
  std::string data;  // file content
  std::string link;  // symlink target or hard link's earlier entry
  unsigned mode = 0644;
};
enum class TarFilter { gzip, xz };
std::string make_tar(const std::vector<TarItem>& items, TarFilter filter);

std::uint32_t crc32_of(const std::string& data);

}  // namespace mbl::testing
