#pragma once
// The bridge transport: registers the reply-capable message handler
// "mossbell" on the main view's content manager and routes each message to a
// shell facility ("plugin:...") or to the command bridge.
#include <webkit2/webkit2.h>

namespace mbl::shell {

class GtkApp;

void attach_bridge(WebKitUserContentManager* content, GtkApp* app);

}  // namespace mbl::shell
