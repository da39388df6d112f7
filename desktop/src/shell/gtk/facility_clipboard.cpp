// Clipboard text through GTK's CLIPBOARD selection.
#include "shell/gtk/facilities.h"

namespace mbl::shell {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void write_text(FacilityCall& c) {
  auto text = c.args.text("text");
  if (!text) return c.reply->fail(text.error());
  gtk_clipboard_set_text(clipboard(), text->c_str(), static_cast<gint>(text->size()));
  c.reply->ok(nullptr);
}

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  auto* reply = static_cast<ReplierPtr*>(data);
  // An empty clipboard, or one without text, reads as the empty text.
  (*reply)->ok(text ? std::string(text) : std::string());
  delete reply;
}

void read_text(FacilityCall& c) {
  gtk_clipboard_request_text(clipboard(), on_text, new ReplierPtr(c.reply));
}

constexpr FacilityEntry kClipboard[] = {
    {"plugin:clipboard|write_text", write_text},
    {"plugin:clipboard|read_text", read_text},
};

}  // namespace

std::span<const FacilityEntry> clipboard_facilities() { return kClipboard; }

}  // namespace mbl::shell
