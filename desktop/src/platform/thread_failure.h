#pragma once
// Where an exception that escapes a callback on one of the platform layer's
// own threads (a child's output reader) goes. The platform layer cannot log;
// the log's start installs its crash reporter here, and until then the
// message goes to standard error.
#include <exception>
#include <functional>

namespace mbl::platform {

using ThreadFailureSink = std::function<void(const std::exception_ptr&)>;

void set_thread_failure_sink(ThreadFailureSink sink);
void report_thread_failure(const std::exception_ptr& error);

}  // namespace mbl::platform
