/*
 * Computes a file's SHA-256 with libsodium as lower-case hex and finds an archive's expected
 * digest in checksum-list text, so installers can compare the two. sha256_file streams the file in
 * 64 KiB blocks; checksum_for scans the list one line at a time and returns the first line that
 * names the file.
 */
#include "installer/checksum.h"

#include <sodium.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "utils/crash.h"

namespace mbl {
namespace {

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Each byte becomes two digits, high nibble first: 0xa5 gives "a5".
std::string hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xf];
  }
  return out;
}

}  // namespace

bool is_sha256_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!hex_digit(c)) return false;
  return true;
}

std::expected<std::string, std::string> sha256_file(const std::filesystem::path& file) {
  // sodium_init may be called again on each hash; only a negative result, meaning the library is
  // unusable, is treated as fatal.
  if (sodium_init() < 0) panic("libsodium cannot start");
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<char> buffer(1 << 16);
  // The loop ends on end of file or a failed read. The bytes gcount reports for the last partial
  // block are still hashed, and only a bad stream, not plain end of file, is reported as an error.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got > 0)
      crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
  }
  if (in.bad()) return std::unexpected("cannot read " + file.string());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return hex(digest, sizeof digest);
}

std::optional<std::string> checksum_for(std::string_view list, std::string_view file_name) {
  while (!list.empty()) {
    const auto end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // At least 66 characters: 64 digits, one separator and one name character.
    if (line.size() < 66 || !is_sha256_text(line.substr(0, 64))) continue;
    std::string_view rest = line.substr(64);
    const auto name_at = rest.find_first_not_of(" \t");
    // The digits must be followed directly by whitespace, and a line with nothing after that
    // whitespace is skipped.
    if (name_at == 0 || name_at == std::string_view::npos) continue;
    rest.remove_prefix(name_at);
    if (rest.starts_with('*')) rest.remove_prefix(1);
    if (rest != file_name) continue;
    std::string digest(line.substr(0, 64));
    for (auto& c : digest) c = lower(c);
    return digest;
  }
  return std::nullopt;
}

}  // namespace mbl
