#pragma once
// Which Git the launcher runs: the system's (found on the search path) or
// its own copy in the data folder, by the setting useSystemGit.
#include <filesystem>
#include <string>

#include "lib/app.h"

namespace mbl {

// <data folder>/git/cmd/git. Touches no file.
std::filesystem::path local_git_path();

// "git --version" of the search path starts and exits with code 0.
bool system_git_available();

// "git" (the system's, looked up on the search path when started) or the
// full path of the own copy. Reads the settings afresh at every call; never
// fails: "git" may name a Git that is not there, which the caller's run
// then reports.
std::string resolve_git_executable(App& app);

}  // namespace mbl
