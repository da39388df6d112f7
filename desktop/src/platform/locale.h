#pragma once
// The user's preferred interface languages, first choice first, in the
// "language-REGION" form (zh-CN, en-GB). On this system they come from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order of precedence.
#include <string>
#include <vector>

namespace mbl::platform {

std::vector<std::string> preferred_ui_languages();

}  // namespace mbl::platform
