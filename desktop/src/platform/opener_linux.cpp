#include "platform/opener.h"

#include "platform/process.h"

namespace mbl::platform {

std::expected<void, std::string> open_with_system(std::string_view target) {
  Command command;
  command.program = "xdg-open";
  command.args = {std::string(target)};
  // The handler's complaints go where ours go.
  command.stdout_mode = Stdio::inherit;
  command.stderr_mode = Stdio::inherit;
  return spawn_detached(command);
}

}  // namespace mbl::platform
