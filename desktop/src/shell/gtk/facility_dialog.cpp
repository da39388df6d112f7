// Message boxes and file pickers, modal to the calling window and answered
// when the user has chosen, without a nested main loop.
#include <filesystem>

#include "shell/file_filters.h"
#include "shell/gtk/answer_on_main.h"
#include "shell/gtk/facilities.h"

namespace mbl::shell {

namespace {

// Decides both the buttons shown and the answer's shape: ok answers null, yes_no and ok_cancel
// answer a bool.
enum class Buttons { ok, yes_no, ok_cancel };

using Text = std::optional<std::string>;
using Filters = std::optional<std::vector<FileFilter>>;

// Heap state for one open message box, deleted by on_message_response after it answers.
struct MessageRequest {
  Answer<Json> answer;
  Buttons buttons;
};

// Any kind other than "warning" or "error", missing included, gives an info box.
GtkMessageType message_type(const Text& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Any response but Yes or OK, such as closing the box with Escape, answers false; an ok box
// answers null whatever happened.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<MessageRequest*>(data);
  switch (request->buttons) {
    case Buttons::ok: request->answer(nullptr); break;
    case Buttons::yes_no: request->answer(response == GTK_RESPONSE_YES); break;
    case Buttons::ok_cancel: request->answer(response == GTK_RESPONSE_OK); break;
  }
  delete request;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

struct MessageOptions {
  std::string message;
  Text title;
  Text kind;
  Buttons buttons;
  // The page's own words for the two buttons of ask and confirm (in the
  // interface's language); GTK's stock words otherwise.
  Text ok_label;
  Text cancel_label;
};

// Two-button boxes get the page's labels where it gave them: the stock
// buttons would speak the system's language, not the interface's.
void add_buttons(GtkWidget* dialog, const MessageOptions& o) {
  // For example, confirm with only okLabel "Start" shows "Start" beside the stock "_Cancel".
  const bool yes_no = o.buttons == Buttons::yes_no;
  const char* cancel = o.cancel_label ? o.cancel_label->c_str() : (yes_no ? "_No" : "_Cancel");
  const char* ok = o.ok_label ? o.ok_label->c_str() : (yes_no ? "_Yes" : "_OK");
  gtk_dialog_add_button(GTK_DIALOG(dialog), cancel, yes_no ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL);
  GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(dialog), ok, yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  // A label of the page's own has no mnemonic: Enter takes the accepting
  // button, Escape the other, as with the stock buttons.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  gtk_widget_grab_focus(accept);
}

void show_message(GtkWindow* parent, const MessageOptions& o, Answer<Json> answer) {
  // Labels are used only for two-button boxes that gave at least one; a plain ok box ignores them.
  const bool labelled = o.buttons != Buttons::ok && (o.ok_label || o.cancel_label);
  GtkButtonsType gtk_buttons = labelled                       ? GTK_BUTTONS_NONE
                               : o.buttons == Buttons::ok     ? GTK_BUTTONS_OK
                               : o.buttons == Buttons::yes_no ? GTK_BUTTONS_YES_NO
                                                              : GTK_BUTTONS_OK_CANCEL;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(o.kind), gtk_buttons, "%s", o.message.c_str());
  if (labelled) add_buttons(dialog, o);
  // Without a title the box borrows the parent's title, and an untitled parent leaves it empty.
  const char* shown_title = o.title ? o.title->c_str() : gtk_window_get_title(parent);
  gtk_window_set_title(GTK_WINDOW(dialog), shown_title ? shown_title : "");
  // This returns at once without running the dialog; the answer comes later from the response
  // signal, which frees the request.
  auto* request = new MessageRequest{std::move(answer), o.buttons};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
  gtk_widget_show(dialog);
}

asio::awaitable<Json> show_on_main(WindowPtr window, MessageOptions options) {
  // The options are copied into the lambda, which answer_on_main runs later on the GTK thread.
  std::function<void(Answer<Json>)> show = [window, o = std::move(options)](Answer<Json> answer) {
    show_message(window->gtk_window(), o, std::move(answer));
  };
  co_return co_await answer_on_main<Json>(std::move(show));
}

asio::awaitable<Json> message(WindowPtr window, std::string text, Text title, Text kind) {
  return show_on_main(std::move(window), MessageOptions{std::move(text), title, kind, Buttons::ok, {}, {}});
}

// The rows of ask and confirm differ only in their buttons.
auto question_row(Buttons buttons) {
  // buttons is fixed when the row is registered; the window and texts come with each call.
  return [buttons](WindowPtr window, std::string text, Text title, Text kind, Text ok_label,
                   Text cancel_label) -> asio::awaitable<Json> {
    return show_on_main(std::move(window), MessageOptions{std::move(text), title, kind, buttons, ok_label,
                                                          cancel_label});
  };
}

// Heap state for one file picker, deleted by on_pick_response.
struct PickRequest {
  Answer<Json> answer;
  bool multiple;
};

void on_pick_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* request = static_cast<PickRequest*>(data);
  // Cancelling or closing answers null for single and multiple pickers alike.
  if (response != GTK_RESPONSE_ACCEPT) {
    request->answer(nullptr);
  } else {
    Json chosen = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* n = names; n; n = n->next) chosen.push_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
    // A multiple picker answers the array, which may be empty; a single one answers its first path
    // or null.
    if (request->multiple)
      request->answer(chosen);
    else
      request->answer(chosen.empty() ? Json(nullptr) : chosen.front());
  }
  delete request;
  // Drops the one reference taken at creation in show_open or show_save.
  g_object_unref(native);
}

void add_filters(GtkFileChooserNative* native, const Filters& filters) {
  // No filters means every file is shown.
  if (!filters) return;
  for (const auto& f : *filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // The patterns come from extension_pattern, so extensions match in either letter case.
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filter);
  }
}

void run_picker(GtkFileChooserNative* native, bool multiple, Answer<Json> answer) {
  auto* request = new PickRequest{std::move(answer), multiple};
  g_signal_connect(native, "response", G_CALLBACK(on_pick_response), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

struct OpenOptions {
  Text title;
  bool multiple = false;
  bool directory = false;
  Filters filters;
};

void show_open(GtkWindow* parent, const OpenOptions& o, Answer<Json> answer) {
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      o.title ? o.title->c_str() : nullptr, parent,
      o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  // The same flag decides the answer's shape in on_pick_response.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), o.multiple);
  add_filters(native, o.filters);
  run_picker(native, o.multiple, std::move(answer));
}

asio::awaitable<Json> open(WindowPtr window, Text title, std::optional<bool> multiple,
                           std::optional<bool> directory, Filters filters) {
  // A missing multiple or directory counts as false.
  std::function<void(Answer<Json>)> show =
      [window, o = OpenOptions{title, multiple.value_or(false), directory.value_or(false), filters}](
          Answer<Json> answer) { show_open(window->gtk_window(), o, std::move(answer)); };
  co_return co_await answer_on_main<Json>(std::move(show));
}

struct SaveOptions {
  Text title;
  Text default_path;
  Filters filters;
};

void show_save(GtkWindow* parent, const SaveOptions& o, Answer<Json> answer) {
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      o.title ? o.title->c_str() : nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  // GTK asks before a chosen existing file is replaced.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (o.default_path) {
    std::filesystem::path p(*o.default_path);
    std::error_code ec;
    // An existing directory becomes the starting folder with no name proposed. Otherwise the path
    // is split: "/tmp/out/save.zip" opens in /tmp/out proposing save.zip, and a bare "save.zip"
    // sets only the name. A stat error counts as not a directory.
    if (std::filesystem::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
  }
  add_filters(native, o.filters);
  // A save picker always answers one path or null.
  run_picker(native, false, std::move(answer));
}

asio::awaitable<Json> save(WindowPtr window, Text title, Text default_path, Filters filters) {
  std::function<void(Answer<Json>)> show = [window, o = SaveOptions{title, default_path, filters}](
                                               Answer<Json> answer) {
    show_save(window->gtk_window(), o, std::move(answer));
  };
  co_return co_await answer_on_main<Json>(std::move(show));
}

}  // namespace

void register_dialog_facilities(CommandTable& table) {
  // Each row lists its argument keys in the order of the function's parameters, after the calling
  // window.
  table.add_async("plugin:dialog|message", message, calling_window, arg<std::string>("message"),
                  optional_arg<std::string>("title"), optional_arg<std::string>("kind"));
  const auto question = [&](const char* name, Buttons buttons) {
    table.add_async(name, question_row(buttons), calling_window, arg<std::string>("message"),
                    optional_arg<std::string>("title"), optional_arg<std::string>("kind"),
                    optional_arg<std::string>("okLabel"), optional_arg<std::string>("cancelLabel"));
  };
  question("plugin:dialog|ask", Buttons::yes_no);
  question("plugin:dialog|confirm", Buttons::ok_cancel);
  table.add_async("plugin:dialog|open", open, calling_window, optional_arg<std::string>("title"),
                  optional_arg<bool>("multiple"), optional_arg<bool>("directory"),
                  optional_arg<std::vector<FileFilter>>("filters"));
  table.add_async("plugin:dialog|save", save, calling_window, optional_arg<std::string>("title"),
                  optional_arg<std::string>("defaultPath"), optional_arg<std::vector<FileFilter>>("filters"));
}

}  // namespace mbl::shell
