/*
 * Shows a modal GTK message dialog for a flag-encoded request and maps the answer back to a
 * MessageBoxButton. The flags are split into a buttons part and an icon part by masks. An unknown
 * icon falls back to information and an unknown button set to a lone OK; e.g. kMbOkCancel with
 * kMbIconWarning gives a warning with OK and Cancel. gtk_dialog_run blocks in its own loop until
 * answered, and the dialog is destroyed before the response is translated.
 */
#include "shell/gtk/message_box_gtk.h"

#include <gtk/gtk.h>

#include <string>

namespace mbl::shell {

using platform::MessageBoxButton;

MessageBoxButton GtkMessageBoxes::show(std::string_view text, std::string_view title,
                                       std::uint32_t flags) {
  const std::uint32_t buttons = flags & platform::kMbButtonsMask;
  const std::uint32_t icon = flags & platform::kMbIconMask;
  GtkMessageType type = icon == platform::kMbIconError     ? GTK_MESSAGE_ERROR
                        : icon == platform::kMbIconWarning ? GTK_MESSAGE_WARNING
                                                           : GTK_MESSAGE_INFO;
  GtkButtonsType gtk_buttons = buttons == platform::kMbYesNo      ? GTK_BUTTONS_YES_NO
                               : buttons == platform::kMbOkCancel ? GTK_BUTTONS_OK_CANCEL
                                                                  : GTK_BUTTONS_OK;
  std::string message(text);
  std::string caption(title);
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, gtk_buttons, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);

  switch (response) {
    case GTK_RESPONSE_OK: return MessageBoxButton::ok;
    case GTK_RESPONSE_YES: return MessageBoxButton::yes;
    case GTK_RESPONSE_NO: return MessageBoxButton::no;
    default:
      // Closing the box: Cancel for OK/Cancel, No for Yes/No, OK for a lone OK.
      if (buttons == platform::kMbYesNo) return MessageBoxButton::no;
      if (buttons == platform::kMbOkCancel) return MessageBoxButton::cancel;
      return MessageBoxButton::ok;
  }
}

}  // namespace mbl::shell
