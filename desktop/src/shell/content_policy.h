#pragma once
// The Content-Security-Policy of every page the launcher serves itself:
// scripts only from its own origin (no inline or evaluated code), styles from
// its own origin plus the inline styles of its own pages, no plugins, no
// foreign frames, and no network access other than its own origin; the page
// reaches the network only through the shell's HTTP facility.
#include <string_view>

namespace mbl::shell {

constexpr std::string_view content_security_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
         "media-src 'self' blob:; object-src 'none'; frame-src 'self'; "
         "base-uri 'self'; form-action 'self'";
}

}  // namespace mbl::shell
