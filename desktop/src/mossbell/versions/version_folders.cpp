/*
 * Computes the versions folder paths and tests from the current data layout and the disk on each
 * call. File-system errors are swallowed, so a failing check reads as false, empty or absent.
 */
#include "mossbell/versions/version_folders.h"

#include <fstream>
#include <sstream>

#include "types/json_parse.h"
#include "utils/data_layout.h"
#include "platform/utf8.h"
#include "utils/white_space.h"

namespace mbl {

namespace fs = std::filesystem;

fs::path versions_dir() { return current_data_layout().data() / "mossbell"; }

fs::path version_dir(std::string_view version) { return versions_dir() / fs::path(std::string(version)); }

bool is_valid_version_name(std::string_view name) {
  if (trim_white_space(name).empty() || name == ".") return false;
  // Any ".." anywhere is refused, so "1..2" fails as well, not only the parent entry.
  if (name.find("..") != std::string_view::npos) return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::vector<std::string> installed_version_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // is_directory follows links, so a link to a folder counts as a version; an entry whose type
    // cannot be read is skipped.
    if (!it->is_directory(type_ec)) continue;
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || name.starts_with('.')) continue;
    names.push_back(name);
  }
  return names;
}

bool has_dependencies(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder / "node_modules", ec);
  // Failing to open node_modules, for example because it is missing, counts as no dependencies. An
  // opened iterator that is not at end has at least one entry.
  return !ec && it != fs::directory_iterator();
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool exists_through_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

std::optional<std::string> package_version(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = parse_json(text.str());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto it = parsed->find("version");
  if (it == parsed->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace mbl
