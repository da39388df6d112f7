#include "platform/locale.h"

#include <cstdlib>
#include <string_view>

namespace mbl::platform {
namespace {

// "zh_CN.UTF-8@euro" -> "zh-CN"; "C" and "POSIX" name no language.
std::string to_language_name(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string name(locale);
  for (auto& c : name)
    if (c == '_') c = '-';
  return name;
}

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

OverrideSlot<LanguageQuery>& preferred_languages_slot() {
  static OverrideSlot<LanguageQuery> slot;
  return slot;
}

std::vector<std::string> preferred_ui_languages() {
  if (auto pretended = preferred_languages_slot().get()) return (*pretended)();
  std::vector<std::string> out;
  // LANGUAGE is a colon-separated priority list; it only counts when a
  // locale is set at all, as gettext does.
  const char* locale = env("LC_ALL");
  if (!locale) locale = env("LC_MESSAGES");
  if (!locale) locale = env("LANG");
  if (const char* list = env("LANGUAGE"); list && locale) {
    std::string_view rest(list);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      auto name = to_language_name(rest.substr(0, colon));
      if (!name.empty()) out.push_back(std::move(name));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (locale) {
    auto name = to_language_name(locale);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace mbl::platform
