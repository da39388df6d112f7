// Placeholder until the log is started: nothing is written.
#include "utils/log.h"

namespace mbl::log {

bool enabled(std::string_view, Level) { return false; }

void write(std::string_view, Level, const std::source_location&, std::string) {}

}  // namespace mbl::log
