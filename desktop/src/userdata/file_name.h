#pragma once
// The rule every file or folder name from the frontend passes before it is
// joined to one of the user-data folders, and the extension tests of the
// listings and imports.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mbl {

// A required extension (".png") and the command's message when it is
// missing.
struct ExtensionRule {
  std::string_view extension;
  std::string_view message;
};

// A single plain name of the folder: not empty after trimming, no "..",
// no separator of either kind, no NUL, not ".", no drive prefix ("C:").
// A name that passes can never leave or replace the folder it is joined to.
bool is_plain_name(std::string_view name);

// `empty` when the trimmed name is empty, `invalid` when it is no plain
// name, the rule's message when the lower-cased name does not end with the
// rule's extension. The name itself is used untrimmed afterwards.
std::expected<void, std::string> check_file_name(std::string_view name, std::string_view empty,
                                                 std::string_view invalid,
                                                 std::optional<ExtensionRule> rule = std::nullopt);

// The part of a file name after its last '.'; none without a '.', or for a
// name whose only '.' is its first character (".png").
std::optional<std::string_view> file_extension(std::string_view name);

// Whether the extension is `wanted` ignoring ASCII letter case.
bool has_extension_ignoring_ascii_case(std::string_view name, std::string_view wanted);

}  // namespace mbl
