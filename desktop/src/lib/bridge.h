#pragma once
// The command bridge: every command the frontend invokes by name reaches its
// body here, with its arguments checked, and is answered exactly once.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lib/app.h"
#include "types/json.h"

namespace mbl {

using Bytes = std::vector<std::uint8_t>;
// A command's payload: a JSON value (an object of camelCase keys) or raw bytes.
using Payload = std::variant<Json, Bytes>;

struct Invocation {
  Invocation(std::string command, Payload payload, App* app,
             std::move_only_function<void(bool ok, std::string json)> respond, std::string window_label = {})
      : command(std::move(command)), payload(std::move(payload)), app(app), respond(std::move(respond)),
        window_label(std::move(window_label)) {}

  std::string command;
  Payload payload;
  App* app;
  // Answers the invocation: ok with the result as compact JSON, or not ok
  // with the error as a JSON string. Called exactly once, from any thread.
  std::move_only_function<void(bool ok, std::string json)> respond;
  // The label of the window whose page made the call: the shell facilities
  // are checked against the permission set bound to it.
  std::string window_label;
};

// Synchronous commands are answered before this returns; asynchronous ones
// become tasks on the app's runtime and are answered when they finish. A
// shell facility the calling window may not use is refused without running.
// Returns false, without answering, when no command has that name.
bool invoke_handler(Invocation invocation);

// What the shell answers for a name that `invoke_handler` did not take.
std::string command_not_found_text(std::string_view name);

// What a window is answered for a facility its permission set does not grant.
std::string not_allowed_text(std::string_view command, std::string_view window_label);

}  // namespace mbl
