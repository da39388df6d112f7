/*
 * Parses, prints and orders semantic versions. parse_semver removes the build metadata after the
 * first '+', then the pre-release identifiers after the first '-', and reads the remaining three
 * dot-separated numbers. operator<=> compares the numbers first, then pre-release precedence, and
 * never looks at build.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

#include "utils/split.h"

namespace mbl {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Rejects leading zeros such as "01" and values too large for uint64_t, which from_chars reports
// as an error. parse_semver discards this message and reports its own.
std::expected<std::uint64_t, std::string> number(std::string_view s, std::string_view text) {
  std::uint64_t value = 0;
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') ||
      std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc{})
    return std::unexpected("invalid version number in \"" + std::string(text) + "\"");
  return value;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // For example, "10" against "9" has size 2 against 1, so 10 is larger without any parsing.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a.compare(b) <=> 0;
  }
  // Numeric identifiers sort before alphanumeric ones, so 1.0.0-1 < 1.0.0-alpha.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // If either version lacks a pre-release, the empty side sorts higher, so 1.0.0-rc.1 < 1.0.0; if
  // both are empty, the versions are equal.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // When the shared identifiers are all equal, the version with more identifiers is larger, e.g.
  // 1.0.0-alpha < 1.0.0-alpha.1.
  return a.pre.size() <=> b.pre.size();
}

bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  const auto invalid = [&] { return std::unexpected("invalid semantic version \"" + std::string(text) + "\""); };
  std::string_view rest = text;
  SemVer v;
  // '+' is split off first because build identifiers may contain '-', as in 1.0.0+build-5.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.'))
      if (!identifier_chars(id)) return invalid();
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  // Only the first '-' splits, so 1.0.0-rc-1 keeps "rc-1" as one identifier.
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      // A numeric identifier may not have a leading zero, so "-01" fails while "-0" and "-0a"
      // pass.
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return invalid();
      v.pre.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) return invalid();
  auto major = number(core[0], text);
  auto minor = number(core[1], text);
  auto patch = number(core[2], text);
  // Any number error becomes the generic invalid-version message for the whole text.
  if (!major || !minor || !patch) return invalid();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace mbl
