#pragma once
// A minimal perfect hash over the asset paths ("hash and displace"): a path's
// first hash picks its bucket, the bucket's seed picks its slot. A lookup
// costs two hashes and one comparison, and the table has no empty slots.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mbl::assets {

// FNV-1a from a seeded start, then a final mix so that the low bits (the ones
// a modulo keeps) depend on every byte.
constexpr std::uint32_t path_hash(std::uint32_t seed, std::string_view text) {
  std::uint32_t h = 2166136261u ^ (seed * 0x9e3779b9u);
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

constexpr std::size_t bucket_of(std::string_view key, std::size_t n) { return path_hash(0, key) % n; }

constexpr std::size_t slot_of(std::uint32_t seed, std::string_view key, std::size_t n) {
  return path_hash(seed, key) % n;
}

struct PerfectHash {
  std::vector<std::uint32_t> seeds;  // per bucket
  std::vector<std::size_t> slot;     // per key: its place in the table
};

// Nothing for duplicate keys (no hash can tell them apart) or when no seed
// below the search limit separates a bucket.
inline std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys,
                                                     std::uint32_t seed_limit = 1u << 24) {
  const std::size_t n = keys.size();
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != n) return std::nullopt;

  std::vector<std::vector<std::size_t>> buckets(n);
  for (std::size_t k = 0; k < n; ++k) buckets[bucket_of(keys[k], n)].push_back(k);
  // The crowded buckets go first, while most slots are still free.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash out{std::vector<std::uint32_t>(n, 0), std::vector<std::size_t>(n, 0)};
  std::vector<bool> taken(n, false);
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t seed = 1; seed < seed_limit && !placed; ++seed) {
      std::vector<std::size_t> slots;
      for (std::size_t k : members) {
        const std::size_t s = slot_of(seed, keys[k], n);
        if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
        slots.push_back(s);
      }
      if (slots.size() != members.size()) continue;
      for (std::size_t i = 0; i < members.size(); ++i) {
        taken[slots[i]] = true;
        out.slot[members[i]] = slots[i];
      }
      out.seeds[b] = seed;
      placed = true;
    }
    if (!placed) return std::nullopt;
  }
  return out;
}

}  // namespace mbl::assets
