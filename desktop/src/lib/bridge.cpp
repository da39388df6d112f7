/*
 * Routes a frontend invocation to its command row, checks the calling window's permission, and
 * runs the body either inline (sync) or as a task on the app's runtime (async). Every path out
 * goes through a Responder. It owns the respond callback and clears it after the first answer, so
 * later answers and its destructor do nothing. An exception thrown by a body is logged as a crash
 * and becomes an error answer.
 */
#include "lib/bridge.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "lib/command_table.h"
#include "lib/permissions.h"
#include "utils/crash.h"

namespace mbl {
namespace {

using RespondFn = std::move_only_function<void(bool ok, std::string json)>;

// Answers an invocation exactly once. A task that is dropped before it has
// answered (the runtime shut down under it) still answers on the way out,
// so the frontend's promise never hangs.
class Responder {
 public:
  Responder(std::string command, RespondFn respond)
      : command_(std::move(command)), respond_(std::move(respond)) {}
  // Moving takes the callback and leaves the source empty. The moved-from Responder's destructor
  // then does not answer a second time after the Responder is passed into the task.
  Responder(Responder&& other) noexcept
      : command_(std::move(other.command_)), respond_(std::exchange(other.respond_, nullptr)) {}
  Responder& operator=(Responder&&) = delete;
  ~Responder() {
    // Reached only when answer was never called, for example when the coroutine frame is destroyed
    // before the command finishes.
    if (respond_) answer(std::unexpected(fmt::format("command {} was cancelled", command_)));
  }

  void answer(const CommandResult& result) {
    // The callback is taken out before it is called, so a second answer, or the destructor, finds
    // nothing to call.
    RespondFn respond = std::exchange(respond_, nullptr);
    if (!respond) return;
    if (result) {
      respond(true, write_compact(*result));
    } else {
      respond(false, write_compact(Json(result.error())));
    }
  }

 private:
  std::string command_;
  RespondFn respond_;
};

// A body that threw: one crash line in the log and an error answer.
CommandResult crashed(std::string_view command, const std::exception_ptr& error) {
  report_crash(error);
  const std::string message = exception_message(error);
  // A message of exactly "unknown" gets the shorter text; any other message is added in quoted,
  // escaped form.
  if (message == "unknown") return std::unexpected(fmt::format("command {} panicked", command));
  return std::unexpected(fmt::format("command {} panicked with message {:?}", command, message));
}

asio::awaitable<void> run_command_task(Command command, std::string name, Payload payload, App* app,
                                       std::string window_label, Responder responder) {
  // The name, payload and label are owned by this coroutine's frame, so the views held by
  // CommandCall stay valid across the co_await.
  const CommandCall call(name, payload, *app, window_label);
  std::optional<CommandResult> result;
  try {
    result = co_await command.async(call);
  } catch (...) {
    result = crashed(name, std::current_exception());
  }
  responder.answer(*result);
}

}  // namespace

bool dispatch(const CommandTable& table, Invocation invocation) {
  const Command* command = table.find(invocation.command);
  // An unknown name returns false without calling respond, which leaves the not-found answer to
  // the caller.
  if (command == nullptr) return false;
  Responder responder(invocation.command, std::move(invocation.respond));
  // The check comes after the lookup, so an unknown name is reported as not found rather than
  // refused. It also comes before any argument is read.
  if (!permissions::command_allowed(invocation.window_label, invocation.command)) {
    responder.answer(std::unexpected(not_allowed_text(invocation.command, invocation.window_label)));
    return true;
  }
  if (command->sync) {
    const CommandCall call(invocation.command, invocation.payload, *invocation.app,
                           invocation.window_label);
    CommandResult result;
    try {
      result = command->sync(call);
    } catch (...) {
      result = crashed(invocation.command, std::current_exception());
    }
    responder.answer(result);
    return true;
  }
  // The pointer is copied before the invocation's fields are moved into the task; the task keeps
  // only this raw pointer, so the app must outlive it.
  App* app = invocation.app;
  app->runtime().spawn(run_command_task(*command, std::move(invocation.command),
                                        std::move(invocation.payload), app,
                                        std::move(invocation.window_label), std::move(responder)));
  return true;
}

bool invoke_handler(Invocation invocation) {
  return dispatch(command_table(), std::move(invocation));
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string not_allowed_text(std::string_view command, std::string_view window_label) {
  return fmt::format("{} not allowed on window {}", command, window_label);
}

}  // namespace mbl
