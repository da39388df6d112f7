// Clipboard text through GTK's CLIPBOARD selection.
#include "shell/gtk/answer_on_main.h"
#include "shell/gtk/facilities.h"

namespace mbl::shell {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void write_text(const std::string& text) {
  gtk_clipboard_set_text(clipboard(), text.c_str(), static_cast<gint>(text.size()));
}

// Takes back the heap Answer that read_text allocated, since GTK returns only the raw pointer. It
// answers once and frees it.
void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  auto* answer = static_cast<Answer<std::string>*>(data);
  // An empty clipboard, or one without text, reads as the empty text.
  (*answer)(text ? std::string(text) : std::string());
  delete answer;
}

asio::awaitable<std::string> read_text() {
  std::function<void(Answer<std::string>)> request = [](Answer<std::string> answer) {
    // The Answer moves to the heap because GTK calls back after this lambda has returned; on_text
    // deletes it.
    gtk_clipboard_request_text(clipboard(), on_text, new Answer<std::string>(std::move(answer)));
  };
  co_return co_await answer_on_main<std::string>(std::move(request));
}

}  // namespace

void register_clipboard_facilities(CommandTable& table) {
  table.add_sync("plugin:clipboard|write_text", write_text, arg<std::string>("text"));
  table.add_async("plugin:clipboard|read_text", read_text);
}

}  // namespace mbl::shell
