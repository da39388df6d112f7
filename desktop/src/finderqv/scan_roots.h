#pragma once
// The places the disk scan starts from: the home folder first, then the
// mount points of the local disk file systems, "/" always.
#include <filesystem>
#include <string_view>
#include <vector>

namespace mbl {

// From the text of /proc/self/mountinfo: mount points of local disk file
// systems in the order listed, the home folder (when given) first, "/"
// always, no path twice.
std::vector<std::filesystem::path> roots_from_mountinfo(std::string_view mountinfo,
                                                        const std::filesystem::path& home);

// The roots of this machine.
std::vector<std::filesystem::path> scan_roots();

}  // namespace mbl
