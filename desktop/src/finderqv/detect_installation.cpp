/*
 * Decides whether a walked file is the package.json of an installation not yet known, and emits
 * the found event for it. names_mossbell runs cheap checks (file name, regular file, size, UTF-8,
 * raw substrings) before any JSON parse. Paths are compared in canonical form where possible, and
 * version and dependency details come from the same folder.
 */
#include "finderqv/detect_installation.h"

#include <fstream>
#include <sstream>

#include "finderqv/scan_rules.h"
#include "types/json_parse.h"
#include "types/manifest.h"
#include "types/settings_records.h"
#include "platform/utf8.h"

namespace mbl {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string lower_ascii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// The cheap tests first; JSON is parsed only for a likely candidate.
bool names_mossbell(const fs::path& entry) {
  std::error_code ec;
  // A FIFO or device named package.json is not opened.
  if (entry.filename() != "package.json" || !fs::is_regular_file(fs::status(entry, ec))) return false;
  const auto size = fs::file_size(entry, ec);
  // When the size cannot be read, ec is set and the file is still read.
  if (!ec && size > kMaxScannedPackageBytes) return false;
  const auto text = read_text(entry);
  if (!text || !is_valid_utf8(*text)) return false;
  const auto lower = lower_ascii(*text);
  // Both substrings must appear in the lowered text before parsing; the name field is then
  // compared case-blind.
  if (lower.find("\"name\":") == std::string::npos || lower.find("\"mossbell\"") == std::string::npos)
    return false;
  const auto package = read_package_json(*text);
  return package && package->name && lower_ascii(*package->name) == "mossbell";
}

std::string installation_path(const fs::path& folder) {
  std::error_code ec;
  const auto resolved = fs::canonical(folder, ec);
  return ec ? folder.string() : resolved.string();
}

bool is_known(const std::string& path, const std::vector<std::string>& known_paths) {
  std::error_code ec;
  const auto resolved = fs::canonical(path, ec);
  for (const auto& known : known_paths) {
    std::error_code known_ec;
    const auto known_resolved = fs::canonical(known, known_ec);
    // Both canonical forms are compared when both resolve. Otherwise the raw texts are compared
    // ignoring ASCII case, so "/Opt/MB" matches a known "/opt/mb" that no longer exists.
    if (!ec && !known_ec ? resolved == known_resolved : lower_ascii(known) == lower_ascii(path))
      return true;
  }
  return false;
}

std::string package_version(const fs::path& file) {
  const auto text = read_text(file);
  if (!text) return "unknown";
  const auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object()) return "unknown";
  const auto it = parsed->find("version");
  return it != parsed->end() && it->is_string() ? it->get<std::string>() : "unknown";
}

bool has_dependencies(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder / "node_modules", ec);
  // True only when node_modules can be listed and holds at least one entry.
  return !ec && it != fs::directory_iterator();
}

}  // namespace

std::optional<std::string> detect_installation(App& app, const fs::path& entry,
                                               const std::vector<std::string>& known_paths,
                                               const std::string& prefix) {
  if (!names_mossbell(entry)) return std::nullopt;
  const auto folder = entry.parent_path();
  // A bare "package.json" has an empty parent and is skipped, as is any folder inside `prefix`.
  if (folder.empty() || lies_inside(folder, prefix)) return std::nullopt;
  auto path = installation_path(folder);
  if (is_known(path, known_paths)) return std::nullopt;
  // The event is emitted before returning, so a caller learns the path after the frontend does.
  const LocalBellItem item{path, package_version(entry), has_dependencies(folder)};
  app.emit(events::kScanFound, to_json(item));
  return path;
}

}  // namespace mbl
