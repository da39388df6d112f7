/*
 * Writes the default user's settings once: the data root and its default-user folder are created
 * first, then a settings.json is built from the template with the version filled in. A file
 * already present ends the work untouched.
 */
#include "mossbell/versions/default_user_data.h"

#include <filesystem>
#include <system_error>

#include "config/data_root.h"
#include "config/settings_store.h"
#include "mossbell/versions/default_user_settings.h"
#include "utils/file_write.h"
#include "utils/language.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;

constexpr Text kRootFailed{"无法创建全局数据目录：{}", "Failed to create global data directory: {}"};
constexpr Text kUserFailed{"无法创建 default-user 目录：{}", "Failed to create default-user directory: {}"};
constexpr Text kWriteFailed{"无法写入 settings.json：{}", "Failed to write settings.json: {}"};

// create_directories reports no error for a folder that already exists; a real failure becomes the
// given message with the system's text.
std::expected<void, std::string> make_folder(const fs::path& folder, const Text& failure, Lang lang) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(say(failure, lang, ec.message()));
  return {};
}

}  // namespace

std::string default_user_settings(std::string_view version) {
  // The template is a built-in JSON object (a test holds it to that).
  Json settings = Json::parse(kDefaultUserSettingsTemplate);
  // Assigning to an existing key keeps its place: third, as in the template.
  settings["currentVersion"] = std::string(version);
  // Four-space indents; non-ASCII text is written as UTF-8, not escaped, and invalid UTF-8 in the
  // version is replaced instead of throwing.
  return settings.dump(4, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, std::string> ensure_default_user_data(App& app, std::string_view version) {
  const Lang lang = message_language(load_app_config(app).lang);
  const fs::path root = data_root_dir(app);
  if (auto made = make_folder(root, kRootFailed, lang); !made) return made;
  const fs::path user = root / "default-user";
  if (auto made = make_folder(user, kUserFailed, lang); !made) return made;

  const fs::path file = user / "settings.json";
  std::error_code ec;
  // Any existing file is left as it is. A status error counts as no file, so the write is
  // attempted and reports its own failure.
  if (fs::exists(fs::status(file, ec))) return {};
  // The atomic write means an interrupted write leaves no partial settings.json behind.
  if (auto written = write_file_atomically(file, default_user_settings(version)); !written)
    return std::unexpected(say(kWriteFailed, lang, written.error().message()));
  return {};
}

}  // namespace mbl
