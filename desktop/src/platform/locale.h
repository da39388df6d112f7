#pragma once
// The user's preferred interface languages, first choice first, in the
// "language-REGION" form (zh-CN, en-GB). On this system they come from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order of precedence.
// Every language decision of the program (message language, region
// defaults) asks this one source.
#include <functional>
#include <string>
#include <vector>

#include "platform/scoped_override.h"

namespace mbl::platform {

std::vector<std::string> preferred_ui_languages();

using LanguageQuery = std::function<std::vector<std::string>()>;
OverrideSlot<LanguageQuery>& preferred_languages_slot();

// Tests: the system's answer is `query()` (or the fixed list) while the
// object lives.
class ScopedPreferredLanguages : ScopedOverride<LanguageQuery> {
 public:
  explicit ScopedPreferredLanguages(LanguageQuery query)
      : ScopedOverride(preferred_languages_slot(), std::move(query)) {}
  explicit ScopedPreferredLanguages(std::vector<std::string> languages)
      : ScopedPreferredLanguages(LanguageQuery([languages] { return languages; })) {}
};

}  // namespace mbl::platform
