#pragma once
// Whole-file replacement that never leaves half a file: the bytes go to a
// temporary file in the same folder, are flushed to the disk and the
// temporary file is then renamed over the target. A reader (or a crash)
// sees the old content or the new one, nothing in between.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/scoped_override.h"

namespace mbl {

// `mode`, when given, is set exactly (not masked), for an executable.
std::expected<void, std::error_code> write_file_atomically(
    const std::filesystem::path& path, std::string_view bytes,
    std::optional<std::filesystem::perms> mode = std::nullopt);

// Creates `path` with `bytes` only while nothing is there. The flushed
// temporary file gets the name by a hard link, which fails when the name
// exists: a file that appeared after the caller looked is kept, and the
// new one is never seen half written. True when this call created it,
// false when another file was there.
std::expected<bool, std::error_code> create_file_if_absent(const std::filesystem::path& path,
                                                           std::string_view bytes);

// Copies the regular file `source` over `destination` like
// write_file_atomically, keeping the source's mode and modification time.
// A link as `source` is refused, a link at `destination` replaced (never
// written through).
std::expected<void, std::error_code> copy_file_atomically(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination);

// Writes all of `bytes` to `fd`, again after an interrupted or short
// write; the error of the first failing write.
std::error_code write_all(int fd, std::string_view bytes);

// Tests: refuse chosen writes with a given error. The test machine runs as
// root, which ignores permission bits, so a read-only folder cannot be
// staged with chmod alone. The hook sees every target path and returns the
// error to fail with, or nothing to let the write go ahead.
using WriteRefusal = std::function<std::optional<std::error_code>(const std::filesystem::path&)>;

platform::OverrideSlot<WriteRefusal>& write_refusal_slot();

class ScopedWriteRefusal : platform::ScopedOverride<WriteRefusal> {
 public:
  explicit ScopedWriteRefusal(WriteRefusal refusal)
      : ScopedOverride(write_refusal_slot(), std::move(refusal)) {}
};

}  // namespace mbl
