/*
 * Wraps one WebKit script-message reply and answers it once. The constructor takes its own
 * references to the reply and the JavaScript context. respond and fail pass an answer through
 * send, and the destructor sends an error when nothing answered. answered_ is swapped atomically,
 * so the first caller wins and every later call does nothing.
 */
#include "shell/gtk/replier.h"

#include "shell/envelope.h"
#include "shell/gtk/main_thread.h"

namespace mbl::shell {

Replier::Replier(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

Replier::~Replier() {
  // exchange returns the old value, so only a Replier that never reached respond sends this error.
  if (!answered_.exchange(true)) {
    send(reply_error_text("the command ended without an answer"));
    return;
  }
}

void Replier::send(std::string text) {
  WebKitScriptMessageReply* reply = reply_;
  JSCContext* context = context_;
  // Clearing the members hands both references to the queued callback, which releases them after
  // returning the value.
  reply_ = nullptr;
  context_ = nullptr;
  run_on_main([reply, context, text = std::move(text)] {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

void Replier::respond(bool ok, std::string_view json) {
  if (answered_.exchange(true)) return;
  send(ok ? reply_ok(json) : reply_error(json));
}

void Replier::fail(std::string_view text) { respond(false, json_string(text)); }

}  // namespace mbl::shell
