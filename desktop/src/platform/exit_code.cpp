/*
 * Gives an optional exit code as Some(n), or None when absent.
 */
#include "platform/exit_code.h"

namespace mbl::platform {

std::string exit_code_text(std::optional<int> code) {
  return code ? "Some(" + std::to_string(*code) + ")" : "None";
}

}  // namespace mbl::platform
