#pragma once
// The running log behind utils/log.h: the filter, the file's background
// writer and standard output. Only the log's start-up, the crash handlers
// and tests use this header; modules log through utils/log.h.
#include <chrono>
#include <string_view>

#include "utils/log_filter.h"

namespace mbl::log::backend {

// Makes `filter` and the two writers the process-wide log. Takes over
// `file_fd`, an open, empty log file. Colour codes go to standard output
// only, and only when `colour` is set.
void start(Filter filter, int file_fd, bool colour);

// Waits, at most `limit`, until the file writer has written every line
// queued before the call. Without a running log it returns at once.
void flush(std::chrono::milliseconds limit);

// Stops (true) or resumes (false) the file's writer thread, for tests that
// need a disk that does not keep up. Without a running log it does nothing.
void hold_file_writer(bool held);

// For a fatal-signal handler, which may take no lock: gives the file writer
// a bounded time to catch up, then writes one ERROR line straight to the
// file and to standard output. Does nothing without a running log.
void write_error_line_signal_safe(std::string_view file, unsigned line, std::string_view message);

}  // namespace mbl::log::backend
