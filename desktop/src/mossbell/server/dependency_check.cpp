/*
 * Lists the npm packages an installation declares and keeps those whose node_modules entry does
 * not exist. candidates reads the declared names, and package_present checks each one on disk.
 */
#include "mossbell/server/dependency_check.h"

#include <fstream>
#include <iterator>

#include "types/json_parse.h"

namespace mbl {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> candidates(const fs::path& version_dir) {
  const fs::path manifest = version_dir / "package.json";
  std::error_code ec;
  // Without a manifest, a fixed pair of names is checked. An unreadable or malformed manifest
  // yields no candidates, so nothing is reported missing.
  if (!fs::exists(manifest, ec)) return {"express", "socket.io"};
  std::ifstream in(manifest, std::ios::binary);
  if (!in) return {};
  const auto json = parse_json(std::string(std::istreambuf_iterator<char>(in), {}));
  if (!json || !json->is_object()) return {};
  const auto dependencies = json->find("dependencies");
  if (dependencies == json->end() || !dependencies->is_object()) return {};
  std::vector<std::string> names;
  for (const auto& [name, range] : dependencies->items()) names.push_back(name);
  return names;
}

}  // namespace

bool package_present(const fs::path& version_dir, std::string_view name) {
  std::error_code ec;
  // A filesystem error counts as the package being absent.
  return fs::exists(version_dir / "node_modules" / fs::path(std::string(name)), ec);
}

std::vector<std::string> find_missing_dependencies(const fs::path& version_dir) {
  std::vector<std::string> missing;
  for (auto& name : candidates(version_dir))
    if (!package_present(version_dir, name)) missing.push_back(std::move(name));
  return missing;
}

}  // namespace mbl
