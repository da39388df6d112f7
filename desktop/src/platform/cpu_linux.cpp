/*
 * Counts the online processors with sysconf, falling back to hardware_concurrency and then to 1
 * when either reports nothing.
 */
#include "platform/cpu.h"

#include <unistd.h>

#include <thread>

namespace mbl::platform {

unsigned logical_processor_count() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<unsigned>(online);
  const unsigned fallback = std::thread::hardware_concurrency();
  return fallback > 0 ? fallback : 1;
}

}  // namespace mbl::platform
