#pragma once
// MossBell's per-user settings for a new default user, as a built-in text.
#include <string_view>

namespace mbl {

// A JSON object; its "currentVersion" is filled in when it is written.
extern const std::string_view kDefaultUserSettingsTemplate;

}  // namespace mbl
