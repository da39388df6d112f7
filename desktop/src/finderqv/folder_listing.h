#pragma once
// One folder's children as both walkers see them: name, kind and device of
// each entry (read without following links), or the failure to read it.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mbl {

struct ScanChild {
  enum class Kind { file, folder, link, other };
  std::string name;
  Kind kind = Kind::other;
  dev_t device = 0;
  // Set when the entry could not be read: "<message> (os error <n>)".
  std::optional<std::string> error;
};

// The failure text is "<message> (os error <n>)".
using ListFolder =
    std::function<std::expected<std::vector<ScanChild>, std::string>(const std::filesystem::path&)>;

// The real listing through opendir/readdir and lstat.
std::expected<std::vector<ScanChild>, std::string> list_folder_entries(
    const std::filesystem::path& folder);

// The device a folder lives on, or none when it cannot be read.
std::optional<dev_t> folder_device(const std::filesystem::path& folder);

// "<message> (os error <n>)" for an errno value.
std::string os_error_text(int error);

}  // namespace mbl
