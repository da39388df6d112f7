#pragma once
// The lines a test logs. The log is process-wide and starts once: the
// first LogCapture of a test process starts it at DEBUG for every target,
// into a file of its own; each capture then reads what was written to that
// file since it was made.
#include <cstdint>
#include <string>

namespace mbl::testing {

class LogCapture {
 public:
  LogCapture();
  // Every line logged since the capture was made (waits for the writer).
  std::string text() const;

 private:
  std::uintmax_t start_ = 0;
};

}  // namespace mbl::testing
