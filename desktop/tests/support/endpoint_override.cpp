/*
 * Points MOSSBELL_ENDPOINTS at a file in the owned temporary folder for the object's lifetime, and
 * reloads the table both times.
 */
#include "support/endpoint_override.h"

#include <cstdlib>

#include "utils/endpoints.h"

namespace mbl::testing {

EndpointOverride::EndpointOverride(const Json& values) {
  const auto file = dir_ / "endpoints.json";
  write_file(file, values.dump());
  ::setenv("MOSSBELL_ENDPOINTS", file.c_str(), 1);
  // The reload comes after setenv so that the table reads the new file.
  reload_endpoints_for_testing();
}

EndpointOverride::~EndpointOverride() {
  ::unsetenv("MOSSBELL_ENDPOINTS");
  reload_endpoints_for_testing();
}

}  // namespace mbl::testing
