#pragma once
// The message language: many backend texts exist in Chinese and English, and
// each is picked by the `lang` setting when the text is produced.
#include <string>
#include <string_view>

#include "utils/text.h"

namespace mbl {

// True for English: `lang` is exactly "en" or "en-US", or "auto" while the
// user's first preferred UI language starts with "en" (any case). Every
// other value, "EN", "en-GB" and "Auto" among them, means Chinese, as does
// "auto" when the system names no language. Nothing is cached: a change of
// the system's language counts from the next call.
bool is_english(std::string_view lang);

// The same test as a language value for text tables (utils/text.h).
Lang message_language(std::string_view lang);

}  // namespace mbl
