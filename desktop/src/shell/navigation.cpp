/*
 * Decides where the main view may go and what the opener may pass on. Pages under the app origin,
 * about:blank and about:srcdoc load. A clicked web, mail or telephone link goes to the system, and
 * everything else is blocked. The opener's prefix check ignores case, while the origin check
 * compares exactly.
 */
#include "shell/navigation.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mbl::shell {

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool is_app_page(std::string_view uri) {
  // The slash matters: "app://localhost.example/" is another host.
  return uri == kAppOrigin ||
         (uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() &&
          uri[kAppOrigin.size()] == '/');
}

bool opener_allows(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes = {"http://", "https://", "mailto:",
                                                                "tel:"};
  return std::ranges::any_of(kPrefixes,
                             [&](std::string_view p) { return starts_with_nocase(url, p); });
}

Navigation decide_navigation(std::string_view uri, bool link_clicked) {
  // about:blank and srcdoc frames take the origin of the page that made them.
  if (is_app_page(uri) || uri == "about:blank" || uri == "about:srcdoc") return Navigation::allow;
  // A script navigating to an https page without a click is blocked rather than opened.
  if (link_clicked && opener_allows(uri)) return Navigation::open_externally;
  return Navigation::block;
}

}  // namespace mbl::shell
