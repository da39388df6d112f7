#pragma once
// The data of MossBell's default user, prepared after every successful npm
// step: the data root and its default-user folder exist, and a user without
// a settings.json gets one from the built-in template, so that MossBell
// starts without its own first-run setup.
#include <expected>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace mbl {

// Creates what is missing in the current data root (config/data_root.h).
// An existing settings.json is never read or replaced. The error text is in
// the language of the settings.
std::expected<void, std::string> ensure_default_user_data(App& app, std::string_view version);

// The template with "currentVersion" set to `version`, in the template's
// key order and written form.
std::string default_user_settings(std::string_view version);

}  // namespace mbl
