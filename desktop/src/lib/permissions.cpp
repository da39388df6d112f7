/*
 * Holds the permission table and answers the dispatcher's questions about it. Named operation
 * groups are concatenated by join into three sets, built once on the first call of sets() and kept
 * for the process. granted and command_allowed search that table linearly by exact string match on
 * both the label and the operation, so a label listed in several sets gets the union of their
 * grants. url_in_open_scope tests an address against fixed scheme prefixes.
 */
#include "lib/permissions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mbl::permissions {
namespace {

using Ops = std::vector<std::string_view>;

// Appends the groups in the order given and keeps duplicates, which is harmless because lookups
// only test presence; join({&kHttp, &kProcess}) gives fetch, exit, restart.
Ops join(std::initializer_list<const Ops*> groups) {
  Ops out;
  for (const Ops* g : groups) out.insert(out.end(), g->begin(), g->end());
  return out;
}

// The core operations every set grants.
const Ops kApplication = {"plugin:app|name", "plugin:app|version", "plugin:app|identifier",
                          "plugin:app|shell_version", "plugin:app|bundle_type", "plugin:app|add_listener",
                          "plugin:app|remove_listener"};
const Ops kEvents = {"plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten"};
const Ops kImages = {"plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|rgba",
                     "plugin:image|size"};
const Ops kMenus = {
    "plugin:menu|new",          "plugin:menu|create_default",   "plugin:menu|append",
    "plugin:menu|prepend",      "plugin:menu|insert",           "plugin:menu|remove",
    "plugin:menu|remove_at",    "plugin:menu|items",            "plugin:menu|get",
    "plugin:menu|popup",        "plugin:menu|set_as_app_menu",  "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_help_menu", "plugin:menu|set_as_windows_menu", "plugin:menu|text",
    "plugin:menu|set_text",     "plugin:menu|is_enabled",       "plugin:menu|set_enabled",
    "plugin:menu|is_checked",   "plugin:menu|set_checked",      "plugin:menu|set_accelerator",
    "plugin:menu|set_icon"};
const Ops kPaths = {"plugin:path|resolve",  "plugin:path|resolve_directory", "plugin:path|normalize",
                    "plugin:path|join",     "plugin:path|dirname",           "plugin:path|extname",
                    "plugin:path|basename", "plugin:path|is_absolute"};
const Ops kResources = {"plugin:resources|close"};
const Ops kTray = {"plugin:tray|new",          "plugin:tray|get_by_id",       "plugin:tray|remove_by_id",
                   "plugin:tray|set_icon",     "plugin:tray|set_icon_as_template", "plugin:tray|set_menu",
                   "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path",
                   "plugin:tray|set_title",    "plugin:tray|set_tooltip",     "plugin:tray|set_visible"};
const Ops kWebviews = {"plugin:webview|all", "plugin:webview|position", "plugin:webview|size",
                       "plugin:webview|toggle_devtools"};
const Ops kWindowQueries = {
    "plugin:window|all",            "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|primary_monitor", "plugin:window|monitor_from_point", "plugin:window|cursor_position",
    "plugin:window|scale_factor",   "plugin:window|inner_position",  "plugin:window|outer_position",
    "plugin:window|inner_size",     "plugin:window|outer_size",      "plugin:window|title",
    "plugin:window|theme",          "plugin:window|is_always_on_top", "plugin:window|is_closable",
    "plugin:window|is_decorated",   "plugin:window|is_enabled",      "plugin:window|is_focused",
    "plugin:window|is_fullscreen",  "plugin:window|is_maximizable",  "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized",    "plugin:window|is_resizable",
    "plugin:window|is_visible",     "plugin:window|toggle_maximize", "plugin:window|close",
    "plugin:window|destroy"};

// Beyond the core.
// Holding the main window's close requests for the page to decide.
const Ops kWindowCloseGuard = {"plugin:window|guard_close"};
const Ops kWindowMoving = {"plugin:window|minimize", "plugin:window|start_dragging"};
const Ops kClipboardWrite = {"plugin:clipboard|write_text"};
const Ops kClipboardRead = {"plugin:clipboard|read_text"};
const Ops kDialogs = {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message", "plugin:dialog|open",
                      "plugin:dialog|save"};
const Ops kFiles = {"plugin:fs|exists",         "plugin:fs|mkdir",
                    "plugin:fs|read_dir",       "plugin:fs|read_file",
                    "plugin:fs|read_text_file", "plugin:fs|read_text_file_lines",
                    "plugin:fs|read_text_file_lines_next", "plugin:fs|scope_app",
                    "plugin:fs|scope_app_recursive"};
// This group and the ones from the close guard down reach only the main set, except moving and
// clipboard writing, which the desktop set shares.
const Ops kHttp = {"plugin:http|fetch"};
const Ops kOpener = {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"};
const Ops kProcess = {"plugin:process|exit", "plugin:process|restart"};
const Ops kUpdater = {"plugin:updater|check", "plugin:updater|download_and_install"};

// Function-local statics are built on the first call, thread-safely under C++ rules, and live for
// the program, so the spans handed out stay valid.
const std::vector<PermissionSet>& sets() {
  // Declared before all, so it is already built when the rows below copy it.
  static const Ops core = join({&kApplication, &kEvents, &kImages, &kMenus, &kPaths, &kResources, &kTray,
                                &kWebviews, &kWindowQueries});
  // Each row is name, window labels, local-content flag, operations; the two network-check labels
  // get the core alone.
  static const std::vector<PermissionSet> all = {
      {"main", {"main"}, true,
       join({&core, &kWindowCloseGuard, &kWindowMoving, &kClipboardWrite, &kClipboardRead, &kDialogs, &kFiles, &kHttp, &kOpener,
             &kProcess, &kUpdater})},
      {"desktop", {"mossbell-desktop"}, true, join({&core, &kWindowMoving, &kClipboardWrite})},
      {"network-check", {"itdog-check-v4", "itdog-check-v6"}, true, core},
  };
  return all;
}

// Each pattern ends in '*', which url_in_open_scope strips to get the prefix.
constexpr std::array<std::string_view, 4> kOpenScope = {"mailto:*", "tel:*", "http://*", "https://*"};

// The size test comes first, so std::equal never reads past text; the unsigned char cast keeps
// tolower defined for bytes above 127.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::span<const PermissionSet> permission_sets() { return sets(); }

// Both sets() calls return the same static vector, so the iterators form one range; an unknown
// label or operation matches no set and gives false.
bool granted(std::string_view window_label, std::string_view operation) {
  return std::any_of(sets().begin(), sets().end(), [&](const PermissionSet& set) {
    return std::find(set.windows.begin(), set.windows.end(), window_label) != set.windows.end() &&
           std::find(set.operations.begin(), set.operations.end(), operation) != set.operations.end();
  });
}

bool has_bridge(std::string_view window_label) { return window_label == "main"; }

// Example: "plugin:http|fetch" passes only for "main", "plugin:window|minimize" for "main" and
// "mossbell-desktop", and any name without the "plugin:" prefix passes for every label.
bool command_allowed(std::string_view window_label, std::string_view command) {
  return !command.starts_with("plugin:") || granted(window_label, command);
}

std::span<const std::string_view> open_url_scope() { return kOpenScope; }

bool url_in_open_scope(std::string_view url) {
  // Schemes are case-insensitive; each pattern is a scheme prefix and "*".
  return std::any_of(kOpenScope.begin(), kOpenScope.end(), [&](std::string_view pattern) {
    return starts_with_ignoring_case(url, pattern.substr(0, pattern.size() - 1));
  });
}

}  // namespace mbl::permissions
