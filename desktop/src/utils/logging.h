#pragma once
// Starting the log of a run: one file, <data>/logs/launcher.log, begun
// empty at every start and written by a background writer, the same lines
// on standard output, and the level filter of MOSSBELL_LOG.
#include <expected>
#include <filesystem>
#include <string>

#include "utils/log_filter.h"

namespace mbl {

// Deletes every "*.log" file of <data_dir>/logs (the name's case counts),
// creates launcher.log empty and starts the process-wide log, then installs
// the crash handlers. Called once, after the data layout exists. Fails only
// when the log file cannot be opened: "Failed to open log file {}: {}".
std::expected<void, std::string> init_logging(const std::filesystem::path& data_dir);

// Waits a bounded time until the file holds every line logged so far. Runs
// by itself at normal exit and after a crash line.
void flush_log();

// Flushes the log and standard output and ends the process with `code` at
// once: worker tasks still pending are dropped with the process rather than
// waited for.
[[noreturn]] void end_process(int code);

}  // namespace mbl
