/*
 * Prints a box's title and text to a stream, then answers as a closed box would: OK for a lone OK,
 * No for Yes/No, Cancel otherwise.
 */
#include "platform/message_box.h"

#include <iostream>

namespace mbl::platform {

StreamMessageBoxes::StreamMessageBoxes(std::ostream& out) : out_(out) {}

MessageBoxButton StreamMessageBoxes::show(std::string_view text, std::string_view title,
                                          std::uint32_t flags) {
  out_ << title << "\n" << text << "\n" << std::flush;
  // Only the low four button bits decide the answer; icon bits are ignored.
  switch (flags & kMbButtonsMask) {
    case kMbOk:
      return MessageBoxButton::ok;
    case kMbYesNo:
      return MessageBoxButton::no;
    default:
      return MessageBoxButton::cancel;
  }
}

MessageBoxes& stderr_message_boxes() {
  static StreamMessageBoxes boxes(std::cerr);
  return boxes;
}

}  // namespace mbl::platform
