/*
 * Holds the fixed rules the scan filters by. Folder names are checked without regard to case
 * against a table, paths are compared as lower-cased text with forward slashes, and failure texts
 * are searched for permission markers. Lower-casing changes only the ASCII letters A to Z, so
 * every other byte compares exactly.
 */
#include "finderqv/scan_rules.h"

#include <algorithm>
#include <array>

#include "platform/utf8.h"

namespace mbl {
namespace {

constexpr std::array<std::string_view, 75> kSkipNames = {
    "node_modules", "target", "dist", "build", "cache", "tmp", "temp", "site-packages", "venv",
    "env", "virtualenv", "conda", "miniconda3", "anaconda3", "out", "bin", "lib", "pkg", "vendor",
    "windows", "windows.old", "microsoft", "microsoft.net", "system volume information",
    "$recycle.bin", "recovery", "documents and settings", "perflogs", "intel", "amd", "nvidia",
    "driverstore", "boot", "efi", "msocache", "program files", "program files (x86)",
    "programdata", "appdata", "application data", "localappdata", "roaming", "local", "locallow",
    "steam", "steamapps", "common", "origin games", "epic games", "ubisoft", "battlenet",
    "riot games", "go", "python", "rustup", "yarn", "npm-cache", "pnpm-store", "docker",
    "containers", "wsl", "vmware", "virtualbox vms", "hyper-v", "pictures", "videos", "music",
    "3d objects", "saved games", "contacts", "searches", "onedrive", "onedrivetemp", "dropbox",
    "google drive"};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

}  // namespace

bool is_skipped_name(std::string_view name) {
  const auto lower = lower_ascii(name);
  // Only whole names match: "Node_Modules" is skipped, but "node_modules2" is not.
  return std::find(kSkipNames.begin(), kSkipNames.end(), lower) != kSkipNames.end();
}

std::string normalised_path(const std::filesystem::path& path) {
  auto text = lower_ascii(to_utf8_lossy(path.string()));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string exclusion_prefix(const std::filesystem::path& versions_folder) {
  auto prefix = normalised_path(versions_folder);
  // The final slash keeps a sibling such as "/data/mossbell-old" from matching the prefix
  // "/data/mossbell/".
  if (!prefix.ends_with('/')) prefix += '/';
  return prefix;
}

bool lies_inside(const std::filesystem::path& path, std::string_view prefix) {
  // Only path is normalised here, so prefix must already be in that form, as exclusion_prefix
  // makes it.
  return normalised_path(path).starts_with(prefix);
}

bool is_permission_error(std::string_view text) {
  const auto lower = lower_ascii(text);
  // Markers match anywhere in the lower-cased text, so "Permission denied (os error 13)" counts.
  for (std::string_view mark : {"os error 5", "access is denied", "拒绝访问", "permission denied"})
    if (lower.find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace mbl
