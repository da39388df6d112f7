#pragma once
// One log line built without allocating, locking or calling the C library's
// time functions, so that a fatal-signal handler can still write it. It has
// the same form as the lines of the regular writers:
//   2024-05-01T08:09:10.123456Z ERROR 4242 src/file.cpp:12: message
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace mbl::log {

// Colour codes of standard output; the regular writer uses the same ones.
inline constexpr std::string_view kErrorColour = "\033[31m\033[1m";
inline constexpr std::string_view kDimColour = "\033[2m";
inline constexpr std::string_view kResetColour = "\033[m";

class LineBuffer {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // Text beyond the capacity is cut; room for the final line feed is kept.
  void append(std::string_view text);
  void append_number(std::uint64_t value, int min_digits = 1);
  void end_line();
  std::string_view view() const { return {data_, size_}; }

 private:
  char data_[kCapacity];
  std::size_t size_ = 0;
};

// "2024-05-01T08:09:10.123456Z" for a CLOCK_REALTIME reading.
void append_utc_timestamp(LineBuffer& out, const timespec& now);

// A whole ERROR line, with or without the colour codes of standard output.
void format_error_line(LineBuffer& out, const timespec& now, long thread_id,
                       std::string_view file, unsigned line, std::string_view message,
                       bool colour);

}  // namespace mbl::log
