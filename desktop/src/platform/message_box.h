#pragma once
// Message boxes shown before any window exists. The flags and answers use
// the numbers of the Windows message box, so callers state a box exactly as
// they would there; the desktop shell shows them as GTK dialogs, and the
// core library has a fallback without any window system.
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace mbl::platform {

// Buttons (low four bits) and icon (next four bits).
inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbOkCancel = 0x1;
inline constexpr std::uint32_t kMbYesNo = 0x4;
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr std::uint32_t kMbIconWarning = 0x30;
inline constexpr std::uint32_t kMbButtonsMask = 0xF;
inline constexpr std::uint32_t kMbIconMask = 0xF0;

// The button the user pressed. Closing a box counts as Cancel (OK/Cancel)
// or No (Yes/No).
enum class MessageBoxButton : int { ok = 1, cancel = 2, yes = 6, no = 7 };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual MessageBoxButton show(std::string_view text, std::string_view title,
                                std::uint32_t flags) = 0;
};

// Without a window system: writes the title and the text to `out` and
// answers as if the box had been closed (Cancel, No; OK for a lone OK).
class StreamMessageBoxes : public MessageBoxes {
 public:
  explicit StreamMessageBoxes(std::ostream& out);
  MessageBoxButton show(std::string_view text, std::string_view title,
                        std::uint32_t flags) override;

 private:
  std::ostream& out_;
};

// The fallback on standard error.
MessageBoxes& stderr_message_boxes();

}  // namespace mbl::platform
