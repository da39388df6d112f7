#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre][+build]): the launcher's own
// version and the versions its release manifests announce.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers after '-'
  std::string build;             // after '+'; plays no part in ordering

  std::string to_string() const;
};

// Precedence order: a pre-release sorts before its release; build metadata
// is ignored, so 1.0.8+a and 1.0.8+b compare equal.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
bool operator==(const SemVer& a, const SemVer& b);

// Strict: no leading zeros in numbers, no empty identifiers, no spaces.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace mbl
