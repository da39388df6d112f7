#pragma once
// The user's global Git setting that sends GitHub clones through the
// accelerator prefix, for a server whose Node.js cannot load the import
// hook. The setting is shared with every Git run of the account, so the
// launcher removes exactly what it added and nothing else.
#include <optional>
#include <string>
#include <string_view>

namespace mbl {

// What one start did to the global Git configuration.
struct GitMirrorChange {
  std::string git;    // the Git program that wrote it
  std::string key;    // the insteadOf key of the prefix
  std::string value;  // the GitHub base address
  // The key already held that value: nothing was written, nothing is undone.
  bool existed_before = false;
  bool operator==(const GitMirrorChange&) const = default;
};

// "https://" + the GitHub host + "/".
std::string github_base_address();

// "url.<prefix>/<GitHub base address>.insteadOf", the prefix taken without
// its trailing "/" characters.
std::string global_git_mirror_key(std::string_view prefix);

// Adds the GitHub base address to the key unless the key holds it already
// (other values of the key stay as they are). Logs the outcome; nothing
// when Git could not write it.
std::optional<GitMirrorChange> set_global_git_mirror(const std::string& git,
                                                     std::string_view prefix);

// Takes out the one value `change` added, with the Git that added it; a
// value that was there before stays. Logs the outcome; never fails.
void restore_global_git_mirror(const GitMirrorChange& change);

}  // namespace mbl
