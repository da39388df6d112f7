#pragma once
// Which window may call which facility of the shell. Three permission sets,
// each bound to exact window labels; an operation is "plugin:<facility>|<op>".
//
// Only the main window gets the page bridge at all: the desktop window shows
// the served application's page, which runs third-party extension code, and
// the network-check labels are never created. The dispatcher still checks
// every call against the set of the calling window, so a view that were
// given the bridge could use no more than its set grants.
#include <span>
#include <string_view>
#include <vector>

namespace mbl::permissions {

struct PermissionSet {
  std::string_view name;
  std::vector<std::string_view> windows;
  // The set covers pages of the embedded asset set only, no remote address.
  bool local_content_only = true;
  std::vector<std::string_view> operations;
};

std::span<const PermissionSet> permission_sets();

// True when a set that lists the label grants the operation.
bool granted(std::string_view window_label, std::string_view operation);

// True for the one window whose page gets the bridge: "main".
bool has_bridge(std::string_view window_label);

// What the dispatcher checks before running a call from a window's page:
// the program's own commands are allowed from every window, a shell
// facility ("plugin:...") only where the label's set grants it.
bool command_allowed(std::string_view window_label, std::string_view command);

// The address scope of opening with the system handler (every set):
// "mailto:*", "tel:*", "http://*", "https://*".
std::span<const std::string_view> open_url_scope();
bool url_in_open_scope(std::string_view url);

}  // namespace mbl::permissions
