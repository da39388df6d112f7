#pragma once
// Switching an extension on and off, its automatic-update flag, deleting it
// and showing folders in the file manager. Synchronous commands.
#include <expected>
#include <string>

#include "lib/app.h"
#include "types/settings_records.h"

namespace mbl {

std::expected<void, std::string> toggle_extension_enable(App& app, std::string id, bool enable,
                                                         std::string dir_path);
std::expected<void, std::string> toggle_extension_auto_update(App& app, std::string id,
                                                              bool auto_update,
                                                              std::string dir_path);
std::expected<void, std::string> delete_extension(App& app, std::string id, std::string dir_path);
std::expected<void, std::string> open_extension_folder(App& app, std::string scope,
                                                       LocalBellItem version);
std::expected<void, std::string> open_specific_extension_folder(App& app, std::string dir_path);

}  // namespace mbl
