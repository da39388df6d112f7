#pragma once
// The user's global Git setting that sends GitHub clones through the
// accelerator prefix, for a server whose Node.js cannot load the import
// hook. The server start writes it; the stop and the exit clean-up remove it.
#include <string>
#include <string_view>

namespace mbl {

// "https://" + the GitHub host + "/".
std::string github_base_address();

// "url.<prefix>/<GitHub base address>.insteadOf", the prefix taken without
// its trailing "/" characters.
std::string global_git_mirror_key(std::string_view prefix);

// Runs `git config --global --unset <key>` and logs the outcome; never fails
// to its caller.
void restore_global_git_mirror(const std::string& git, std::string_view prefix);

}  // namespace mbl
