#include "utils/language.h"

#include "platform/locale.h"

#include <mutex>
#include <utility>

namespace mbl {
namespace {

constexpr std::string_view kFallbackLanguage = "zh-CN";

std::mutex g_query_mu;
std::function<std::vector<std::string>()> g_query;  // empty: ask the system

std::vector<std::string> preferred_languages() {
  {
    std::lock_guard hold(g_query_mu);
    if (g_query) return g_query();
  }
  return platform::preferred_ui_languages();
}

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
  const auto languages = preferred_languages();
  const std::string_view first = languages.empty() ? kFallbackLanguage : languages.front();
  return ascii_lower(first).starts_with("en");
}

Lang message_language(std::string_view lang) { return is_english(lang) ? Lang::en : Lang::zh; }

ScopedPreferredLanguagesOverride::ScopedPreferredLanguagesOverride(
    std::function<std::vector<std::string>()> query) {
  std::lock_guard hold(g_query_mu);
  previous_ = std::exchange(g_query, std::move(query));
}

ScopedPreferredLanguagesOverride::~ScopedPreferredLanguagesOverride() {
  std::lock_guard hold(g_query_mu);
  g_query = std::move(previous_);
}

}  // namespace mbl
