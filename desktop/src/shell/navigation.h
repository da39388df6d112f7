#pragma once
// Which addresses the main view may show and which the opener may hand to
// the system. Only the embedded frontend (app://localhost/...) may use the
// bridge, so the main view never leaves that origin: other addresses are
// either given to the system's handler (a link the user clicked) or blocked.
#include <string_view>

namespace mbl::shell {

inline constexpr std::string_view kAppOrigin = "app://localhost";

// True for "app://localhost" and every address below "app://localhost/".
bool is_app_page(std::string_view uri);

// The addresses the opener hands to the system: web, mail and telephone.
bool opener_allows(std::string_view url);

enum class Navigation { allow, open_externally, block };

// `link_clicked` is true when the user clicked a link (or the page asked for
// a new window on a user gesture) rather than a script navigating by itself.
Navigation decide_navigation(std::string_view uri, bool link_clicked);

}  // namespace mbl::shell
