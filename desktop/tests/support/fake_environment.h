#pragma once
// Environment lookups answered from a table instead of this process's
// environment.
#include <map>
#include <string>

#include "platform/proxy_settings.h"

namespace mbl::testing {

// Answers the variables in `vars`; every other name is unset.
platform::EnvLookup env_of(std::map<std::string, std::string> vars);

}  // namespace mbl::testing
