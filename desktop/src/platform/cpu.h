#pragma once
// The number of logical processors of this machine.

namespace mbl::platform {

// The processors that are online; at least 1.
unsigned logical_processor_count();

}  // namespace mbl::platform
