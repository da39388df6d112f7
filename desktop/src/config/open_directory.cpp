/*
 * Maps a folder kind to a path and opens it: directory_of_kind resolves the kind, reading the
 * saved settings for "data" and "bell", and open_directory logs the request, creates the folder
 * when missing, makes it absolute and passes it to the platform opener.
 */
#include "config/open_directory.h"

#include <fmt/format.h>

#include "config/settings_store.h"
#include "platform/opener.h"
#include "config/data_root.h"
#include "utils/log.h"
#include "utils/data_layout.h"

namespace mbl {
namespace fs = std::filesystem;
namespace {

std::string debug_form(const std::optional<std::string>& value) {
  // Writes the optional as Some("x"), the text quoted and escaped by fmt's debug format, or as
  // None.
  return value ? fmt::format("Some({:?})", *value) : std::string("None");
}

fs::path selected_installation(App& app, const fs::path& data) {
  const LocalBellItem selected = load_app_config(app).mossbell.version;
  if (selected.version.empty()) return data / "mossbell";
  if (!selected.path.empty()) return selected.path;
  return data / "mossbell" / selected.version;
}

// A custom path naming a program stands for the folder it was installed
// in: .../bin/node is the Node.js folder, .../cmd/git or .../bin/git the
// Git folder.
fs::path tool_folder(const std::string& dir_type, const fs::path& custom) {
  std::error_code ec;
  // Anything that is not a regular file, including a missing path or a folder, is taken as the
  // folder itself.
  if (!fs::is_regular_file(custom, ec)) return custom;
  fs::path folder = custom.parent_path();
  // A bare file name such as "node" has an empty parent, so the current folder stands for it.
  if (folder.empty()) return ".";
  const fs::path name = folder.filename();
  const bool program_folder = name == "bin" || (dir_type == "git" && name == "cmd");
  // Climbs one level only out of bin, or cmd for git, and never past a root: /opt/node/bin/node
  // gives /opt/node, and /opt/node/node gives /opt/node too.
  if (program_folder && folder.has_parent_path() && folder.parent_path() != folder) {
    folder = folder.parent_path();
  }
  return folder;
}

}  // namespace

std::expected<fs::path, std::string> directory_of_kind(
    App& app, const std::string& dir_type, const std::optional<std::string>& custom_path) {
  const fs::path data = current_data_layout().data();
  if (dir_type == "root") return data;
  if (dir_type == "logs") return data / "logs";
  if (dir_type == "data") return data_root_dir(app);
  if (dir_type == "bell") return selected_installation(app, data);
  if (dir_type == "node" || dir_type == "git") {
    if (!custom_path) return data / dir_type;
    return tool_folder(dir_type, *custom_path);
  }
  return std::unexpected(fmt::format("Unknown directory type: {}", dir_type));
}

std::expected<void, std::string> open_directory(App& app, const std::string& dir_type,
                                                const std::optional<std::string>& custom_path) {
  LOG_INFO(log::kConfig, "打开目录，类型: {}, 自定义路径: {}", dir_type, debug_form(custom_path));
  auto folder = directory_of_kind(app, dir_type, custom_path);
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::error_code ec;
  // A failed status check is handled like a missing folder, so create_directories gets to report
  // the actual error.
  if (const auto status = fs::status(*folder, ec); ec || !fs::exists(status)) {
    fs::create_directories(*folder, ec);
    if (ec) return std::unexpected(ec.message());
  }
  LOG_INFO(log::kConfig, "最终打开目录: {}", folder->string());
  // Absolute, so that no relative path can pass for an option of the opener.
  fs::path target = fs::absolute(*folder, ec);
  if (ec) target = *folder;
  return platform::open_with_system(target.string());
}

}  // namespace mbl
