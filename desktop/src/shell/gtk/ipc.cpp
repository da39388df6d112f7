#include "shell/gtk/ipc.h"

#include <glib.h>

#include "lib/bridge.h"
#include "lib/command_table.h"
#include "shell/envelope.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/replier.h"
#include "shell/navigation.h"
#include "utils/log.h"

namespace mbl::shell {

namespace {

// The UI process is not told which frame posted a message, so the check is
// on the page the main view shows; its frames cannot hold another origin
// because every such navigation is refused (see web_views.cpp).
bool sent_by_app_page(GtkApp* app) {
  WebKitWebView* view = app->main_view();
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && is_app_page(uri);
}

// The program's commands and the shell's facilities alike, through the
// application's one table, as called from the main view's window.
void dispatch(GtkApp* app, Message message, const ReplierPtr& replier) {
  const auto window = app->handle_of(app->main_view());
  std::string name = message.command;
  Invocation invocation{std::move(message.command), std::move(message.payload), app,
                        [replier](bool ok, std::string json) { replier->respond(ok, json); },
                        window ? window->label() : std::string()};
  if (!mbl::dispatch(app->commands(), std::move(invocation))) replier->fail(command_not_found_text(name));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  auto replier = std::make_shared<Replier>(reply, jsc_value_get_context(value));
  if (!sent_by_app_page(app)) {
    LOG_WARN(log::kShell, "refused a bridge message from a page outside {}", kAppOrigin);
    replier->fail("IPC refused: only the launcher's own page may call the backend");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    replier->fail("malformed IPC message");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto message = parse_message(text);
  g_free(text);
  if (!message) {
    replier->fail(message.error());
    return TRUE;
  }
  dispatch(app, std::move(*message), replier);
  return TRUE;
}

}  // namespace

void attach_bridge(WebKitUserContentManager* content, GtkApp* app) {
  g_signal_connect(content, "script-message-with-reply-received::mossbell", G_CALLBACK(on_message), app);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "mossbell", nullptr);
}

}  // namespace mbl::shell
