/*
 * Dispatches a command with a callback that fulfils a shared promise, then waits on its future. An
 * atomic counter keeps only the first answer and lets extra answers be detected.
 */
#include "support/invoke.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace mbl::testing {

std::ostream& operator<<(std::ostream& os, const Answer& answer) {
  return os << (answer.ok ? "ok " : "error ") << answer.json;
}

std::optional<Answer> invoke_command(App& app, std::string name, Payload payload,
                                     const CommandTable& table, std::string window_label) {
  // The promise and the counter are shared with the callback, which may run on another thread or
  // after this function has returned.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  auto answers = std::make_shared<std::atomic<int>>(0);
  Invocation invocation{std::move(name), std::move(payload), &app,
                        [promise, answers](bool ok, std::string json) {
                          // Only the first call sets the value, because setting a promise twice
                          // throws; any later call just raises the count.
                          if (answers->fetch_add(1) == 0) promise->set_value({ok, std::move(json)});
                        },
                        std::move(window_label)};
  // A false result means no entry took the name, so no answer should ever come.
  if (!dispatch(table, std::move(invocation))) {
    EXPECT_EQ(answers->load(), 0) << "a name not taken must not be answered";
    return std::nullopt;
  }
  // A guard against a hang, not a time limit of the command.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "never answered";
    return std::nullopt;
  }
  Answer answer = future.get();
  EXPECT_EQ(answers->load(), 1) << "answered more than once";
  return answer;
}

}  // namespace mbl::testing
