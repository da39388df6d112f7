#pragma once
// The launcher's fixed, built-in configuration: identity, package
// information, the main window, where the frontend comes from, and the
// self-update settings. Built once at start-up, before any window exists;
// nothing in it is read from disk or changed at run time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/permissions.h"
#include "updater/semver.h"
#include "updater/updater.h"

namespace mbl {

struct WindowConfig {
  std::string label;
  std::filesystem::path page;  // in the embedded asset set
  std::string title;
  int width = 0, height = 0;  // inner size, logical pixels
  int min_width = 0, min_height = 0;
  int max_width = 0, max_height = 0;
  std::optional<int> x, y;  // unset: centred
  bool center = false;
  bool create_at_start = false;
  bool resizable = false, maximizable = false, minimizable = false, closable = false;
  bool decorations = false, shadow = false, transparent = false;
  bool visible = false, focus = false, focusable = false;
  bool fullscreen = false, maximized = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  // Files dropped on the window reach the page as web drag-and-drop events.
  bool shell_handles_file_drop = false;
  bool incognito = false, zoom_hotkeys = false, browser_extensions = false, https_scheme = false;
  bool javascript_disabled = false, link_previews = false;
  std::optional<bool> devtools;  // unset: the build's default
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// An http address of the development server.
struct DevAddress {
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

struct AppContext {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  DevAddress dev_address;
  std::filesystem::path frontend_dist;  // relative to the desktop program's folder
  updater::Settings updater;
  std::span<const permissions::PermissionSet> permissions;
};

// The built-in texts that are turned into run-time values at start-up.
struct BuiltInTexts {
  std::string version;
  std::string dev_address;
  std::string main_page;
};
BuiltInTexts built_in_texts();

// The public key updates are verified against: the base64 text of a
// two-line public-key file (see lib/updater/signature.h).
extern const std::string_view kUpdaterPublicKey;

// Fails, and start-up must stop, when a built-in text does not convert.
std::expected<AppContext, std::string> build_app_context(const BuiltInTexts& texts = built_in_texts());

}  // namespace mbl
