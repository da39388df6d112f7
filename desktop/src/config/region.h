#pragma once
// The region test behind the one-time defaults of the settings: a Chinese
// or Chinese-region first UI language switches the GitHub accelerator and
// the domestic npm mirror on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mbl {

// True for a language name such as "zh-CN", "zh", "en-HK" or "mn-MO".
bool is_chinese_region(std::string_view language);

// The user's preferred UI languages, first choice first (the system's
// list unless a test has replaced it).
std::vector<std::string> region_languages();

// Tests: the preferred languages are `languages` while the object lives.
class ScopedRegionLanguages {
 public:
  explicit ScopedRegionLanguages(std::vector<std::string> languages);
  ~ScopedRegionLanguages();
  ScopedRegionLanguages(const ScopedRegionLanguages&) = delete;
  ScopedRegionLanguages& operator=(const ScopedRegionLanguages&) = delete;

 private:
  std::optional<std::vector<std::string>> previous_;
};

}  // namespace mbl
