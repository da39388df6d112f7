/*
 * Decides whether backend messages are in English from the `lang` setting, consulting the system's
 * first preferred UI language only for "auto"; message_language maps that answer to a Lang.
 */
#include "utils/language.h"

#include "platform/locale.h"


namespace mbl {
namespace {

constexpr std::string_view kFallbackLanguage = "zh-CN";

// Language tags are ASCII, so ASCII lower-casing is all they need.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool is_english(std::string_view lang) {
  if (lang == "en" || lang == "en-US") return true;
  if (lang != "auto") return false;
  const auto languages = platform::preferred_ui_languages();
  // With no preferred languages, the fallback tag sends "auto" to Chinese.
  const std::string_view first = languages.empty() ? kFallbackLanguage : languages.front();
  return ascii_lower(first).starts_with("en");
}

Lang message_language(std::string_view lang) { return is_english(lang) ? Lang::en : Lang::zh; }

}  // namespace mbl
