#pragma once
// The checks every archive entry passes before anything is written: names
// and link targets are taken apart here, on the name as the archive stores
// it, with "/" and "\" both counting as separators.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace mbl::archive {

// The entry's path relative to the target, its parts joined by "/" ("."
// parts and empty parts dropped; an empty result is the archive's root).
// Refused: a NUL in the name, an absolute name, a drive letter, any ".."
// part. The error is the reason alone ("'..' segment", ...).
std::expected<std::string, std::string> safe_entry_path(std::string_view raw);

// Whether a symbolic link stored at `link_path` (a safe entry path) may
// point to `target`: a relative target whose leading ".." parts climb no
// higher than `root_depth` folders below the link's own folder allow, and
// that has no ".." after its first plain part (a part through another link
// could otherwise climb out of the folder). The error is the reason alone.
std::expected<void, std::string> check_link_target(std::string_view link_path,
                                                   std::string_view target,
                                                   std::size_t root_depth = 0);

// `unsafe archive entry "a/../b": '..' segment` (control bytes escaped).
std::string unsafe_entry_text(std::string_view raw_name, std::string_view reason);

}  // namespace mbl::archive
