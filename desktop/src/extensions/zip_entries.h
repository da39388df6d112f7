#pragma once
// A ZIP archive read entry by entry in archive order, for the extension
// installs: each entry is opened (its local header read) and only the
// entries asked for are decompressed. Names are the archive layer's
// reading of the central directory (UTF-8 when an entry is flagged so,
// code page 437 otherwise).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

class ZipEntries {
 public:
  // Fails with the system's text when the file cannot be opened, and with
  // "invalid Zip archive: {}" when it holds no readable ZIP directory.
  static std::expected<ZipEntries, std::string> open(const std::filesystem::path& file);
  ZipEntries(ZipEntries&&) noexcept;
  ~ZipEntries();

  std::size_t size() const { return names_.size(); }

  // Opens the next entry and answers its name. An encrypted entry answers
  // "unsupported Zip archive: {}", a damaged header "invalid Zip archive: {}".
  std::expected<std::string, std::string> next();

  // Streams the content of the entry opened last; the error is the
  // reader's text, or the sink's.
  using Sink = std::function<std::expected<void, std::string>(std::string_view chunk)>;
  std::expected<void, std::string> read(const Sink& sink);

  // The whole content of the entry opened last as UTF-8 text.
  std::expected<std::string, std::string> read_text();

 private:
  struct Reader;
  ZipEntries(std::unique_ptr<Reader> reader, std::vector<std::string> names);
  std::unique_ptr<Reader> reader_;
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

// Bytes handed over by the frontend, kept in a temporary file for as long
// as the value lives, so that both sources are read the same way.
class TempArchiveFile {
 public:
  static std::expected<TempArchiveFile, std::string> write(const std::vector<std::uint8_t>& bytes);
  TempArchiveFile(TempArchiveFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ~TempArchiveFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempArchiveFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// The first entry named "manifest.json" or ".../manifest.json".
bool is_manifest_entry_name(std::string_view name);

}  // namespace mbl
