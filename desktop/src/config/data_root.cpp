/*
 * Decides where the server's data lives and creates the first-run layout. data_root_dir reads the
 * saved settings on every call; ensure_first_run_files builds the folders under the given
 * application folder before writing any default file.
 */
#include "config/data_root.h"

#include "utils/file_write.h"
#include "config/settings_store.h"
#include "mossbell/bellconfig/default_config.h"
#include "utils/data_layout.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

std::error_code make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return ec;
}

}  // namespace

fs::path data_root_dir(App& app) {
  const fs::path data = current_data_layout().data();
  const AppConfig config = load_app_config(app);
  const LocalBellItem& selected = config.mossbell.version;
  if (config.data_mode == "local" && !selected.version.empty()) {
    const fs::path installation =
        selected.path.empty() ? data / "mossbell" / selected.version : fs::path(selected.path);
    return installation / "data";
  }
  return data / "qv_data";
}

std::expected<void, std::error_code> ensure_first_run_files(const fs::path& app_folder) {
  const fs::path data = DataLayout{app_folder}.data();
  // The folders come first, so qv_data exists before config.yaml is written into it; the first
  // failing folder stops the rest.
  for (const char* name : {"mossbell", "logs", "qv_data"}) {
    if (auto ec = make_folder(data / name)) return std::unexpected(ec);
  }
  if (auto written = write_default_settings_if_missing(); !written) return written;
  (void)create_file_if_absent(data / "qv_data" / "config.yaml", kDefaultConfigYaml);
  return {};
}

}  // namespace mbl
