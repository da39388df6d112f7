#pragma once
// The form of a log line, the same on both outputs:
//   2024-05-01T08:09:10.123456Z  INFO 4242 src/file.cpp:12: message
// It is built without locking or calling the C library's time functions, so
// that a fatal-signal handler can build its line the same way as everyone
// else; only the text it is built into differs.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "utils/log.h"

namespace mbl::log {

// Colour codes of standard output; the file never gets them.
inline constexpr std::string_view kErrorColour = "\033[31m\033[1m";
inline constexpr std::string_view kWarnColour = "\033[33m\033[1m";
inline constexpr std::string_view kInfoColour = "\033[32m";
inline constexpr std::string_view kDebugColour = "\033[36m";
inline constexpr std::string_view kDimColour = "\033[2m";
inline constexpr std::string_view kResetColour = "\033[m";

// Where a line is built.
class LineOut {
 public:
  virtual void append(std::string_view text) = 0;
  virtual void end_line() = 0;
  void append_number(std::uint64_t value, int min_digits = 1);

 protected:
  ~LineOut() = default;
};

// A line in a fixed buffer, for the signal handler, which may not allocate.
class LineBuffer final : public LineOut {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // Text beyond the capacity is cut; room for the final line feed is kept.
  void append(std::string_view text) override;
  void end_line() override;
  std::string_view view() const { return {data_, size_}; }

 private:
  char data_[kCapacity];
  std::size_t size_ = 0;
};

// A line of any length, for the regular writers.
class LineText final : public LineOut {
 public:
  void append(std::string_view text) override { text_.append(text); }
  void end_line() override { text_.push_back('\n'); }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

struct LineFields {
  timespec time;  // a CLOCK_REALTIME reading
  Level level;
  long thread_id;
  std::string_view file;
  unsigned line;
  std::string_view message;
};

// "2024-05-01T08:09:10.123456Z" for a CLOCK_REALTIME reading.
void append_utc_timestamp(LineOut& out, const timespec& now);

// A whole line, with or without the colour codes of standard output.
void format_line(LineOut& out, const LineFields& fields, bool colour);

// Writes all of `text` to `fd`, going on after short writes; a failing
// write is dropped without a word, since there is no one left to tell.
void write_fully(int fd, std::string_view text);

}  // namespace mbl::log
