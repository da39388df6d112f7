#pragma once
// Where the launcher keeps its files: everything lives in the folder "data"
// inside the application folder, and every module takes its folders from
// this one value, so the settings, the log, the runtimes and the versions
// can never end up in two places.
#include <filesystem>
#include <optional>

namespace mbl {

struct DataLayout {
  std::filesystem::path app_folder;

  std::filesystem::path data() const { return app_folder / "data"; }
  std::filesystem::path settings_file() const { return data() / "config.json"; }
  std::filesystem::path logs() const { return data() / "logs"; }
  std::filesystem::path versions() const { return data() / "mossbell"; }
  std::filesystem::path global_data() const { return data() / "qv_data"; }
  std::filesystem::path node() const { return data() / "node"; }
  std::filesystem::path git() const { return data() / "git"; }
};

// True when two neighbouring components of `folder` are "target" followed
// by "debug" or "release" (exact case).
bool is_build_tree(const std::filesystem::path& folder);

// The application folder: the executable's folder; for a build tree the
// working folder `cwd` ("." when it cannot be read); in either case without
// a last component "desktop", the desktop program's source folder, so that
// a launcher started from a checkout keeps its data beside it, not in it.
// Without an executable path, the working folder.
std::filesystem::path application_folder(const std::optional<std::filesystem::path>& exe,
                                          const std::optional<std::filesystem::path>& cwd);

// The layout of this process, by the rule above from what the system says.
// Asked afresh at each call (cheap): tests move the executable around.
DataLayout current_data_layout();

}  // namespace mbl
