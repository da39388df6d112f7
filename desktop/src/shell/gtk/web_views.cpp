// The two kinds of web view: the main view, which shows the embedded
// frontend and carries the bridge, and plain views for outside pages.
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/ipc.h"
#include "platform/opener.h"
#include "shell/navigation.h"
#include "utils/log.h"

namespace mbl::shell {

namespace {

// The main view never leaves the launcher's own origin, in no frame: a page
// of another origin would reach the bridge. Links the user follows out of it
// open in the system's browser instead.
gboolean on_main_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const bool clicked =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      (new_window && webkit_navigation_action_is_user_gesture(action));

  Navigation verdict = decide_navigation(uri ? uri : "", clicked);
  // The frontend is a single page: it never opens a second view of itself.
  if (new_window && verdict == Navigation::allow) verdict = Navigation::block;
  switch (verdict) {
    case Navigation::allow:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::open_externally:
      if (auto opened = platform::open_with_system(uri); !opened)
        LOG_WARN(log::kShell, "opening {} failed: {}", uri, opened.error());
      webkit_policy_decision_ignore(decision);
      break;
    case Navigation::block:
      LOG_WARN(log::kShell, "blocked navigation of the main view to {}", uri ? uri : "");
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

// The developer tools are off unless the window asks for them.
WebKitSettings* view_settings(bool devtools = false, bool javascript = true) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, devtools);
  webkit_settings_set_enable_javascript(settings, javascript);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

// The page settings of a declared window. Nothing else of them needs
// setting on this engine: it has no zoom keys, link previews or browser
// extensions of its own, leaves dropped files to the page, and the page is
// always served by the app scheme of the one web context.
WebKitSettings* view_settings(const WindowConfig& w) {
  return view_settings(w.devtools.value_or(false), !w.javascript_disabled);
}

WebKitWebView* new_view(WebKitWebContext* context, WebKitUserContentManager* content, bool automation,
                        WebKitSettings* settings) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  return view;
}

}  // namespace

WebKitWebView* GtkApp::new_main_view(const WindowConfig& wanted) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  attach_bridge(content, this);
  WebKitWebView* view = new_view(context_, content, automation_, view_settings(wanted));
  if (wanted.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_main_decide_policy), this);
  return view;
}

WebKitWebView* GtkApp::new_plain_view() {
  return new_view(context_, webkit_user_content_manager_new(), false, view_settings());
}

}  // namespace mbl::shell
