#pragma once
// The short program runs of the Node.js, npm and Git detection: a version
// run ("node -v", "git --version") whose output is read, and the location of
// a program on the search path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

// The standard output of `program args...`, trimmed, when the program
// started and exited with code 0; nothing otherwise. Standard error is not
// read. Invalid UTF-8 is replaced by U+FFFD.
std::optional<std::string> version_output(const std::string& program,
                                          const std::vector<std::string>& args);

// The first program of that name on the search path, as text, or the word
// "system" when none is found there.
std::string program_location(std::string_view name);

// A path as the detection answers write it (valid UTF-8).
std::string path_text(const std::filesystem::path& path);

// Something is at `path` (links followed); a failed query counts as missing.
bool exists_following_links(const std::filesystem::path& path);

// Whether the program found on the search path is the launcher's own copy:
// both name the same file.
bool is_same_program(const std::string& location, const std::filesystem::path& own);

}  // namespace mbl
