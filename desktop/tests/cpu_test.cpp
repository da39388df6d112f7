/*
 * Checks logical_processor_count against the kernel's list of online processors, which a small
 * parser of the kernel's range format counts; the test is skipped where that list cannot be read.
 */
#include "platform/cpu.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace mbl::platform {
namespace {

// Counts the processors of a kernel CPU list such as "0-3,6,8-9".
unsigned count_cpu_list(const std::string& list) {
  unsigned count = 0;
  std::stringstream parts(list);
  for (std::string part; std::getline(parts, part, ',');) {
    // Each part is a single number or a "first-last" range, so "0-3,6,8-9" counts 4 + 1 + 2 = 7.
    const auto dash = part.find('-');
    if (dash == std::string::npos)
      ++count;
    else
      count += std::stoul(part.substr(dash + 1)) - std::stoul(part.substr(0, dash)) + 1;
  }
  return count;
}

TEST(LogicalProcessorCount, MatchesTheKernelsOnlineList) {
  std::ifstream online("/sys/devices/system/cpu/online");
  std::string list;
  // A system without the sysfs file skips the test rather than failing it.
  if (!std::getline(online, list)) GTEST_SKIP() << "no CPU list from the kernel";
  EXPECT_EQ(logical_processor_count(), count_cpu_list(list)) << list;
}

}  // namespace
}  // namespace mbl::platform
