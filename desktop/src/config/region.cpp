#include "config/region.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/locale.h"

namespace mbl {
namespace {

std::mutex languages_mutex;
std::optional<std::vector<std::string>> injected;

}  // namespace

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

std::vector<std::string> region_languages() {
  {
    std::lock_guard hold(languages_mutex);
    if (injected) return *injected;
  }
  return platform::preferred_ui_languages();
}

ScopedRegionLanguages::ScopedRegionLanguages(std::vector<std::string> languages) {
  std::lock_guard hold(languages_mutex);
  previous_ = std::exchange(injected, std::move(languages));
}

ScopedRegionLanguages::~ScopedRegionLanguages() {
  std::lock_guard hold(languages_mutex);
  injected = std::move(previous_);
}

}  // namespace mbl
