#pragma once
// Every outside address the launcher uses, in one table with its shipped
// value. When MOSSBELL_ENDPOINTS names a JSON file (an object of texts), its
// keys replace the shipped values: tests point the real program at loopback
// servers this way. The file is read once, at the first lookup.
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

struct EndpointEntry {
  std::string_view key;
  std::string_view shipped;
  std::string_view meaning;
};

// The table in its shipped form (for the README and for tests).
const std::vector<EndpointEntry>& endpoint_table();

// The value of `key`. An unknown key is a programming error and panics.
const std::string& endpoint(std::string_view key);

// Tests: forget the values read so far, so that the next lookup reads
// MOSSBELL_ENDPOINTS again.
void reload_endpoints_for_testing();

}  // namespace mbl
