// Message boxes and file pickers, modal to the main window and answered when
// the user has chosen, without a nested main loop.
#include <filesystem>

#include "shell/gtk/facilities.h"

namespace mbl::shell {

namespace {

enum class Buttons { ok, yes_no, ok_cancel };

struct MessageRequest {
  ReplierPtr reply;
  Buttons buttons;
};

GtkMessageType message_type(const std::optional<std::string>& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<MessageRequest*>(data);
  switch (request->buttons) {
    case Buttons::ok: request->reply->ok(nullptr); break;
    case Buttons::yes_no: request->reply->ok(response == GTK_RESPONSE_YES); break;
    case Buttons::ok_cancel: request->reply->ok(response == GTK_RESPONSE_OK); break;
  }
  delete request;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(FacilityCall& c, Buttons buttons) {
  auto message = c.args.text("message");
  if (!message) return c.reply->fail(message.error());
  auto title = c.args.optional_text("title");
  if (!title) return c.reply->fail(title.error());
  auto kind = c.args.optional_text("kind");
  if (!kind) return c.reply->fail(kind.error());

  GtkWindow* parent = c.window->gtk_window();
  GtkButtonsType gtk_buttons = buttons == Buttons::ok       ? GTK_BUTTONS_OK
                               : buttons == Buttons::yes_no ? GTK_BUTTONS_YES_NO
                                                            : GTK_BUTTONS_OK_CANCEL;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(*kind), gtk_buttons, "%s", message->c_str());
  const char* shown_title = title->has_value() ? (*title)->c_str() : gtk_window_get_title(parent);
  gtk_window_set_title(GTK_WINDOW(dialog), shown_title ? shown_title : "");
  auto* request = new MessageRequest{c.reply, buttons};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
  gtk_widget_show(dialog);
}

void message(FacilityCall& c) { show_message(c, Buttons::ok); }
void ask(FacilityCall& c) { show_message(c, Buttons::yes_no); }
void confirm(FacilityCall& c) { show_message(c, Buttons::ok_cancel); }

struct PickRequest {
  ReplierPtr reply;
  bool multiple;
};

void on_pick_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* request = static_cast<PickRequest*>(data);
  if (response != GTK_RESPONSE_ACCEPT) {
    request->reply->ok(nullptr);
  } else {
    Json chosen = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* n = names; n; n = n->next) chosen.push_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
    if (request->multiple)
      request->reply->ok(chosen);
    else
      request->reply->ok(chosen.empty() ? Json(nullptr) : chosen.front());
  }
  delete request;
  g_object_unref(native);
}

// Common options of both pickers; false when an argument was refused.
bool prepare_picker(FacilityCall& c, GtkFileChooserNative* native) {
  auto filters = read_file_filters(c.args);
  if (!filters) {
    c.reply->fail(filters.error());
    return false;
  }
  for (const auto& f : *filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filter);
  }
  return true;
}

void run_picker(FacilityCall& c, GtkFileChooserNative* native, bool multiple) {
  auto* request = new PickRequest{c.reply, multiple};
  g_signal_connect(native, "response", G_CALLBACK(on_pick_response), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void open(FacilityCall& c) {
  auto title = c.args.optional_text("title");
  if (!title) return c.reply->fail(title.error());
  auto multiple = c.args.flag("multiple", false);
  if (!multiple) return c.reply->fail(multiple.error());
  auto directory = c.args.flag("directory", false);
  if (!directory) return c.reply->fail(directory.error());

  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title->has_value() ? (*title)->c_str() : nullptr, c.window->gtk_window(),
      *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), *multiple);
  if (!prepare_picker(c, native)) return g_object_unref(native);
  run_picker(c, native, *multiple);
}

void save(FacilityCall& c) {
  auto title = c.args.optional_text("title");
  if (!title) return c.reply->fail(title.error());
  auto default_path = c.args.optional_text("defaultPath");
  if (!default_path) return c.reply->fail(default_path.error());

  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title->has_value() ? (*title)->c_str() : nullptr,
                                  c.window->gtk_window(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (default_path->has_value()) {
    std::filesystem::path p(**default_path);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
  }
  if (!prepare_picker(c, native)) return g_object_unref(native);
  run_picker(c, native, false);
}

constexpr FacilityEntry kDialog[] = {
    {"plugin:dialog|message", message}, {"plugin:dialog|ask", ask},
    {"plugin:dialog|confirm", confirm}, {"plugin:dialog|open", open},
    {"plugin:dialog|save", save},
};

}  // namespace

std::span<const FacilityEntry> dialog_facilities() { return kDialog; }

}  // namespace mbl::shell
