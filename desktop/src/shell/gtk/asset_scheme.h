#pragma once
// The app:// scheme: the embedded frontend, served to the main view only.
#include <webkit2/webkit2.h>

namespace mbl::shell {

class GtkApp;

void register_app_scheme(WebKitWebContext* context, GtkApp* app);

}  // namespace mbl::shell
