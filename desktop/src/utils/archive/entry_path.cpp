/*
 * Checks archive entry names and symbolic-link targets as text, before any file exists.
 * split_parts breaks a name on both '/' and '\' and drops empty and '.' parts, and check_form
 * refuses a NUL byte, a leading separator and a drive letter. safe_entry_path and
 * check_link_target build on both. unsafe_entry_text formats the refusal message, with control
 * bytes shown as hex escapes.
 */
#include "utils/archive/entry_path.h"

#include <fmt/format.h>

#include <vector>

namespace mbl::archive {
namespace {

// The loop runs one past the end so that the last part is flushed like any other. For example,
// "a//./b\c" yields a, b and c. The views point into `s`, so they live only as long as the
// caller's string.
std::vector<std::string_view> split_parts(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '/' || s[i] == '\\') {
      const auto part = s.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

// Only the first two characters count: "C:x" and "c:" both match, while "1:" and ":" do not.
bool has_drive_letter(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Runs on the raw text, before splitting would drop the empty first part that a leading separator
// leaves, so "/etc" is still seen as absolute.
std::expected<void, std::string> check_form(std::string_view s) {
  if (s.find('\0') != std::string_view::npos) return std::unexpected("NUL in name");
  if (!s.empty() && (s.front() == '/' || s.front() == '\\')) return std::unexpected("absolute path");
  if (has_drive_letter(s)) return std::unexpected("drive letter");
  return {};
}

}  // namespace

// A '..' anywhere refuses the name instead of being resolved, so "a/../b" fails even though it
// would stay inside. Example: "./x\y/" becomes "x/y", while "" and "." both give an empty string.
std::expected<std::string, std::string> safe_entry_path(std::string_view raw) {
  if (auto form = check_form(raw); !form) return std::unexpected(form.error());
  std::string out;
  for (const auto part : split_parts(raw)) {
    if (part == "..") return std::unexpected("'..' segment");
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// depth is the number of folders above the link inside the tree: "a/b/l" has depth 2. With
// root_depth 1, "../x" uses 1 up, and 1+1 <= 2 is allowed. "../../x" gives 3 > 2 and is refused.
// "x/../y" is refused at once, because a '..' follows a plain part.
std::expected<void, std::string> check_link_target(std::string_view link_path,
                                                   std::string_view target,
                                                   std::size_t root_depth) {
  const std::string outside = "link target leaves the target folder";
  if (target.empty()) return std::unexpected("empty link target");
  if (auto form = check_form(target); !form) return std::unexpected(form.error() + " in link target");
  const std::size_t link_parts = split_parts(link_path).size();
  // A link at the root and an empty link_path both get depth 0, so with root_depth 0 any '..' is
  // refused there.
  const std::size_t depth = link_parts == 0 ? 0 : link_parts - 1;
  std::size_t ups = 0;
  bool descended = false;
  for (const auto part : split_parts(target)) {
    if (part != "..") {
      descended = true;
      continue;
    }
    if (descended) return std::unexpected(outside);
    ++ups;
  }
  if (ups + root_depth > depth) return std::unexpected(outside);
  return {};
}

// Bytes below 0x20 become \x escapes, so a newline in a name cannot break the message onto two
// lines; bytes from 0x80 up pass unchanged.
std::string unsafe_entry_text(std::string_view raw_name, std::string_view reason) {
  std::string shown;
  for (const char c : raw_name) {
    if (static_cast<unsigned char>(c) < 0x20)
      shown += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    else
      shown += c;
  }
  return fmt::format("unsafe archive entry \"{}\": {}", shown, reason);
}

}  // namespace mbl::archive
