/*
 * Lets WebDriver drive the launcher's real window when MOSSBELL_AUTOMATION is exactly "1".
 * enable_automation allows automation, names the application to each session, and answers each of
 * its view requests with the main view. close_inspector_ports clears the inspector server
 * variables.
 */
#include "shell/gtk/automation.h"

#include <cstdlib>
#include <cstring>

#include "shell/gtk/gtk_app.h"

namespace mbl::shell {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // No new view is ever made: every session gets the same main view.
  return static_cast<GtkApp*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "mossbell-launcher");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

bool automation_requested() {
  const char* flag = std::getenv("MOSSBELL_AUTOMATION");
  // Any other value, such as "true", leaves automation off.
  return flag && std::strcmp(flag, "1") == 0;
}

void enable_automation(WebKitWebContext* context, GtkApp* app) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), app);
}

void close_inspector_ports() {
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

}  // namespace mbl::shell
