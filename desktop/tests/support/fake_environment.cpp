/*
 * Builds an EnvLookup closure that owns its own copy of the map, so it stays valid after the
 * caller's map is gone.
 */
#include "support/fake_environment.h"

namespace mbl::testing {

platform::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace mbl::testing
