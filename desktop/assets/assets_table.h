#pragma once
// What the generator writes for the asset library: the table in slot order
// of the perfect hash, one seed per bucket, and the module script's hash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/assets.h"

namespace mbl::assets {

extern const Asset kAssets[];
extern const std::size_t kAssetCount;
extern const std::uint32_t kBucketSeeds[];
extern const std::string_view kModuleScriptHash;
extern const std::uint8_t kWindowIcon[];
extern const std::size_t kWindowIconBytes;

}  // namespace mbl::assets
