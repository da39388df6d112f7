#pragma once
// Points outside addresses at loopback servers for one test: writes the
// values to a JSON file named by MOSSBELL_ENDPOINTS and makes the endpoint
// table read it again; the destructor restores the shipped values.
#include "support/temp_dir.h"
#include "types/json.h"

namespace mbl::testing {

class EndpointOverride {
 public:
  explicit EndpointOverride(const Json& values);
  ~EndpointOverride();
  EndpointOverride(const EndpointOverride&) = delete;
  EndpointOverride& operator=(const EndpointOverride&) = delete;

 private:
  TempDir dir_;
};

}  // namespace mbl::testing
