#pragma once
// MossBell's default config.yaml, written whole wherever a missing global
// configuration file is created.
#include <string_view>

namespace mbl {

extern const std::string_view kDefaultConfigYaml;

}  // namespace mbl
