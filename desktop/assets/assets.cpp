/*
 * Finds and inflates the assets compiled into the program. A path goes through the generated
 * perfect hash to exactly one table slot, and asset_bytes decodes that slot's Brotli stream whole.
 */
#include "lib/assets.h"

#include <brotli/decode.h>

#include <array>

#include "assets/window_icon.h"
#include "assets_table.h"
#include "perfect_hash.h"
#include "utils/crash.h"

namespace mbl {

const Asset* find_asset(std::string_view path) {
  using namespace assets;
  const std::size_t n = kAssetCount;
  // Every string lands on some slot, even one that is not in the table, so the stored path must
  // still match before the entry is returned.
  const Asset& candidate = kAssets[slot_of(kBucketSeeds[bucket_of(path, n)], path, n)];
  return candidate.path == path ? &candidate : nullptr;
}

std::span<const Asset> all_assets() { return {assets::kAssets, assets::kAssetCount}; }

std::string asset_bytes(const Asset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) panic("out of memory for the asset decoder");
  std::string out;
  std::array<std::uint8_t, 64 * 1024> chunk;
  const std::uint8_t* next_in = asset.stored.data();
  std::size_t avail_in = asset.stored.size();
  BrotliDecoderResult result;
  // Each pass fills at most the 64 KiB chunk and appends it. NEEDS_MORE_OUTPUT means the chunk ran
  // full, so the loop goes again. The whole stream is given at once, so any other result ends the
  // loop.
  do {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // The table is compiled in: a stream that does not decode is a broken build.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
    panic("embedded asset " + std::string(asset.path) + " does not decompress");
  return out;
}

std::string_view module_script_hash() { return assets::kModuleScriptHash; }

std::span<const std::uint8_t> window_icon_rgba() {
  return {assets::kWindowIcon, assets::kWindowIconBytes};
}

}  // namespace mbl
