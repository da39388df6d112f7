#pragma once
// The process-wide log facility: every module logs through these macros with
// its own target (a module path under "mossbell_launcher_lib"). A message is
// only formatted when its level passes the filter for its target.
#include <fmt/format.h>

#include <source_location>
#include <string>
#include <string_view>

namespace mbl::log {

enum class Level { error = 0, warn = 1, info = 2, debug = 3 };

// Targets of the modules.
inline constexpr std::string_view kLib = "mossbell_launcher_lib";
inline constexpr std::string_view kConfig = "mossbell_launcher_lib::config";
inline constexpr std::string_view kUtils = "mossbell_launcher_lib::utils";
inline constexpr std::string_view kElevation = "mossbell_launcher_lib::elevation";
inline constexpr std::string_view kNode = "mossbell_launcher_lib::node";
inline constexpr std::string_view kGit = "mossbell_launcher_lib::git";
inline constexpr std::string_view kMossbell = "mossbell_launcher_lib::mossbell";
inline constexpr std::string_view kFinderqv = "mossbell_launcher_lib::finderqv";
inline constexpr std::string_view kExtensions = "mossbell_launcher_lib::extensions";
inline constexpr std::string_view kShell = "mossbell_launcher_lib::shell";

// True when a line of `level` for `target` would be written. False for
// everything before the log has been started.
bool enabled(std::string_view target, Level level);

// Writes one line; the caller has checked `enabled`.
void write(std::string_view target, Level level, const std::source_location& where,
           std::string message);

}  // namespace mbl::log

#define MBL_LOG_AT(level, target, ...)                                                \
  do {                                                                                \
    if (::mbl::log::enabled((target), (level)))                                       \
      ::mbl::log::write((target), (level), std::source_location::current(),           \
                        ::fmt::format(__VA_ARGS__));                                  \
  } while (0)

#define LOG_ERROR(target, ...) MBL_LOG_AT(::mbl::log::Level::error, target, __VA_ARGS__)
#define LOG_WARN(target, ...) MBL_LOG_AT(::mbl::log::Level::warn, target, __VA_ARGS__)
#define LOG_INFO(target, ...) MBL_LOG_AT(::mbl::log::Level::info, target, __VA_ARGS__)
#define LOG_DEBUG(target, ...) MBL_LOG_AT(::mbl::log::Level::debug, target, __VA_ARGS__)
