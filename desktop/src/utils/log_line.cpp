/*
 * Builds log lines field by field into either a fixed buffer that cuts overlong text or a growing
 * string. format_line sets the field order. append_utc_timestamp turns epoch seconds into a
 * calendar date with integer arithmetic alone, append_number renders digits without the C library,
 * and write_fully sends the finished text to a descriptor.
 */
#include "utils/log_line.h"

#include <cerrno>

#include <unistd.h>

namespace mbl::log {
namespace {

struct LevelLook {
  std::string_view text;  // five wide, right-aligned
  std::string_view colour;
};

LevelLook look_of(Level level) {
  switch (level) {
    case Level::error: return {"ERROR", kErrorColour};
    case Level::warn: return {" WARN", kWarnColour};
    case Level::info: return {" INFO", kInfoColour};
    case Level::debug: break;
  }
  // Debug leaves the switch instead of returning inside it, so the function returns on every path.
  return {"DEBUG", kDebugColour};
}

}  // namespace

void LineBuffer::append(std::string_view text) {
  // One byte is always kept back for end_line's line feed, so size_ stays at most kCapacity - 1
  // until end_line.
  const std::size_t room = kCapacity - 1 - size_;
  const std::size_t n = text.size() < room ? text.size() : room;
  for (std::size_t i = 0; i < n; ++i) data_[size_++] = text[i];
}

void LineOut::append_number(std::uint64_t value, int min_digits) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < min_digits && n < 20) digits[n++] = '0';
  char text[20];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  append({text, static_cast<std::size_t>(n)});
}

void LineBuffer::end_line() { data_[size_++] = '\n'; }

void append_utc_timestamp(LineOut& out, const timespec& now) {
  // Days since 1970-01-01 to a civil date in the proleptic Gregorian
  // calendar (eras of 400 years, years starting in March).
  const std::int64_t seconds = now.tv_sec;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates toward zero, so a time before the epoch gets a negative rest: -1 second
  // becomes day -1 with rest 86399, that is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  // Trace for 0 seconds: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1,
  // month 1 and year 369 + 1600 + 1 = 1970.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  out.append_number(static_cast<std::uint64_t>(year), 4);
  out.append("-");
  out.append_number(static_cast<std::uint64_t>(month), 2);
  out.append("-");
  out.append_number(static_cast<std::uint64_t>(day), 2);
  out.append("T");
  out.append_number(static_cast<std::uint64_t>(rest / 3600), 2);
  out.append(":");
  out.append_number(static_cast<std::uint64_t>(rest / 60 % 60), 2);
  out.append(":");
  out.append_number(static_cast<std::uint64_t>(rest % 60), 2);
  out.append(".");
  // Nanoseconds are shown as microseconds, always six digits.
  out.append_number(static_cast<std::uint64_t>(now.tv_nsec / 1000), 6);
  out.append("Z");
}

void format_line(LineOut& out, const LineFields& fields, bool colour) {
  const LevelLook look = look_of(fields.level);
  append_utc_timestamp(out, fields.time);
  out.append(" ");
  if (colour) out.append(look.colour);
  out.append(look.text);
  if (colour) out.append(kResetColour);
  out.append(" ");
  out.append_number(static_cast<std::uint64_t>(fields.thread_id));
  out.append(" ");
  if (colour) out.append(kDimColour);
  out.append(fields.file);
  out.append(":");
  out.append_number(fields.line);
  if (colour) out.append(kResetColour);
  out.append(": ");
  out.append(fields.message);
  out.end_line();
}

void write_fully(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace mbl::log
