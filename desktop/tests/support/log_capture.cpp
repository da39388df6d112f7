/*
 * Creates one process-wide log file on first use and hands it to the log backend at debug level.
 * Each LogCapture records the file's size after a flush, and text() flushes again and reads from
 * that offset to the end.
 */
#include "support/log_capture.h"

#include <fcntl.h>
#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "utils/log_backend.h"
#include "utils/log_filter.h"

namespace mbl::testing {
namespace {

const std::filesystem::path& log_file() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mbl-test-log-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot create the test log file");
    log::backend::start(*log::Filter::parse("debug"), fd, false);
    // This is a static copy because the atexit callback cannot capture anything and must still see
    // the name when the process exits.
    static std::string name = pattern;
    // The writer keeps its descriptor; the name goes with the test process.
    std::atexit([] { ::unlink(name.c_str()); });
    return std::filesystem::path(pattern);
  }();
  return file;
}

void wait_for_writer() { log::backend::flush(std::chrono::seconds(5)); }

}  // namespace

LogCapture::LogCapture() {
  const auto& file = log_file();
  // Flushing before measuring keeps lines logged before the capture out of its text.
  wait_for_writer();
  std::error_code ec;
  start_ = std::filesystem::file_size(file, ec);
}

std::string LogCapture::text() const {
  wait_for_writer();
  std::ifstream in(log_file(), std::ios::binary);
  // Skips everything written before the capture was made.
  in.seekg(static_cast<std::streamoff>(start_));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace mbl::testing
