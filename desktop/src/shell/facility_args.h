#pragma once
// Reading the argument object of a shell facility. A refusal names the key
// and the facility the same way the command bridge does.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/json.h"

namespace mbl::shell {

class FacilityArgs {
 public:
  FacilityArgs(std::string_view facility, const Json& args) : facility_(facility), args_(args) {}

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  std::expected<bool, std::string> flag(std::string_view key, bool fallback) const;
  std::expected<std::optional<int>, std::string> optional_int(std::string_view key) const;
  // The value of `key`, or nullptr when missing or null.
  const Json* find(std::string_view key) const;
  std::string refusal(std::string_view key, std::string_view reason) const;
  const Json& raw() const { return args_; }

 private:
  std::string facility_;
  const Json& args_;
};

// One entry of a file dialog's filter list.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // glob patterns matching either letter case
};

// Reads [{name, extensions: [..]}]; nullptr (missing) gives no filters.
std::expected<std::vector<FileFilter>, std::string> read_file_filters(const FacilityArgs& args);

// "png" -> "*.[pP][nN][gG]"; "*" stays "*". Glob characters in an extension
// are matched literally.
std::string extension_pattern(std::string_view extension);

}  // namespace mbl::shell
