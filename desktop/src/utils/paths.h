#pragma once
// Where the launcher keeps its files: everything lives in the folder "data"
// beside the executable, and every module derives its folders from the
// settings file's path.
#include <filesystem>

namespace mbl {

// <executable folder>/data/config.json. Never fails: without an executable
// path it starts from the working folder, else from ".".
std::filesystem::path app_config_path();

// The application data folder: the parent of app_config_path(), or ".".
std::filesystem::path app_data_dir();

}  // namespace mbl
