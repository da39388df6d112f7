#pragma once
// The message boxes of the start-up checks as GTK dialogs, shown before the
// application's main loop runs.
#include "platform/message_box.h"

namespace mbl::shell {

class GtkMessageBoxes : public platform::MessageBoxes {
 public:
  platform::MessageBoxButton show(std::string_view text, std::string_view title,
                                  std::uint32_t flags) override;
};

}  // namespace mbl::shell
