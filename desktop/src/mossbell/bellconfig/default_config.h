#pragma once
// MossBell's default config.yaml, written whole wherever a missing global
// configuration file is created.
#include <string_view>

namespace mbl {

// The served application's built-in basic-auth password: the one value the
// default config.yaml and the option defaults share.
inline constexpr std::string_view kDefaultBasicAuthPassword = "tulipcat";

extern const std::string_view kDefaultConfigYaml;

}  // namespace mbl
