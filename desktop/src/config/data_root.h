#pragma once
// The launcher's data layout under the application folder and the data
// folder handed to the MossBell server.
#include <expected>
#include <filesystem>
#include <system_error>

#include "lib/app.h"

namespace mbl {

// The server's data folder: inside the selected installation when the data
// mode is "local" and a version is selected, else data/qv_data. Reads the
// settings afresh at every call; never fails.
std::filesystem::path data_root_dir(App& app);

// Creates data/mossbell, data/logs and data/qv_data, then the default
// data/config.json and data/qv_data/config.yaml where they are missing.
// Existing files are never touched. Gives the first file-system error of
// the folders or of the settings file unchanged (the setup step tells a
// permission error from others); the config.yaml is best-effort.
std::expected<void, std::error_code> ensure_first_run_files(
    const std::filesystem::path& app_folder);

}  // namespace mbl
