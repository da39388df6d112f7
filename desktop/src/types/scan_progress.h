#pragma once
// The progress payload of the disk scan. `current_path` is left out of the
// JSON object when it has no value, never written as null.
#include <cstdint>
#include <optional>
#include <string>

#include "types/json.h"

namespace mbl {

struct ScanProgress {
  std::string key;  // a message key of the frontend
  std::uint64_t count = 0;
  std::uint64_t found = 0;
  bool is_done = false;
  std::optional<std::string> current_path;
};

Json to_json(const ScanProgress& progress);

}  // namespace mbl
