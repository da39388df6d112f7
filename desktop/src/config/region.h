#pragma once
// The region test behind the one-time defaults of the settings: a Chinese
// or Chinese-region first UI language switches the GitHub accelerator and
// the domestic npm mirror on.
#include <string_view>

namespace mbl {

// True for a language name such as "zh-CN", "zh", "en-HK" or "mn-MO".
bool is_chinese_region(std::string_view language);

}  // namespace mbl
