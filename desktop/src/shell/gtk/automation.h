#pragma once
// WebDriver automation of the real window, only when MOSSBELL_AUTOMATION=1.
#include <webkit2/webkit2.h>

namespace mbl::shell {

class GtkApp;

bool automation_requested();

// Lets a WebDriver session drive the main view (created for automation).
void enable_automation(WebKitWebContext* context, GtkApp* app);

// A normal run opens no inspector port whatever the environment says.
void close_inspector_ports();

}  // namespace mbl::shell
