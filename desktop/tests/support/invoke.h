#pragma once
// Invoking commands the way the shell does, and waiting for the answer.
#include <optional>
#include <ostream>
#include <string>

#include "lib/bridge.h"
#include "lib/command_table.h"

namespace mbl::testing {

struct Answer {
  bool ok = false;
  std::string json;  // the result, or the error as a JSON string
  bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Answer& answer);

// Dispatches through `table` (the program's own by default), as called from
// the page of the window `window_label`, and waits for
// the one answer; nullopt when the name was not taken. Records a test
// failure when a taken invocation is never answered or answered twice, or a
// name not taken is answered.
std::optional<Answer> invoke_command(App& app, std::string name, Payload payload,
                                     const CommandTable& table = command_table(),
                                     std::string window_label = "main");

}  // namespace mbl::testing
