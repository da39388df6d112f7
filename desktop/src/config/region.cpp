/*
 * Lower-cases the tag by ASCII only; a tag of at least two characters counts as Chinese when it
 * starts with zh or ends with cn, hk, mo or tw, so "en-TW" gives true.
 */
#include "config/region.h"

#include <algorithm>
#include <string>

namespace mbl {

bool is_chinese_region(std::string_view language) {
  std::string lower(language);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  if (lower.size() < 2) return false;
  if (lower.starts_with("zh")) return true;
  for (const char* region : {"cn", "hk", "mo", "tw"})
    if (lower.ends_with(region)) return true;
  return false;
}

}  // namespace mbl
