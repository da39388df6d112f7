#pragma once
// The filter list of a file picker, read as the `filters` argument of the
// dialog facilities: [{name, extensions: [..]}].
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "types/json.h"
#include "types/read_value.h"

namespace mbl::shell {

// One entry of a file dialog's filter list.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // glob patterns matching either letter case
};

// "png" -> "*.[pP][nN][gG]"; "*" stays "*". Glob characters in an extension
// are matched literally.
std::string extension_pattern(std::string_view extension);

}  // namespace mbl::shell

namespace mbl {

template <>
std::expected<std::vector<shell::FileFilter>, std::string> read_value<std::vector<shell::FileFilter>>(
    const Json& value);

}  // namespace mbl
