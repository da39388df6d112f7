/*
 * Derives the user-data folders afresh from data_root_dir on every call, each under default-user,
 * without touching the disk.
 */
#include "userdata/user_folders.h"

#include "config/data_root.h"

namespace mbl {
namespace {

std::filesystem::path default_user_dir(App& app) { return data_root_dir(app) / "default-user"; }

}  // namespace

std::filesystem::path characters_dir(App& app) { return default_user_dir(app) / "characters"; }
std::filesystem::path worlds_dir(App& app) { return default_user_dir(app) / "worlds"; }
std::filesystem::path chats_dir(App& app) { return default_user_dir(app) / "chats"; }

}  // namespace mbl
