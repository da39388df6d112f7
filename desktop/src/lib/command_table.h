#pragma once
// The commands the bridge can dispatch, by name. Each module adds the rows of
// its own commands through a registration function (collected in
// lib/commands.cpp); a row names the command, whether it runs on the window
// thread (sync) or as a task (async), its arguments in order and its body.
//
//   table.add_sync("greet", greet, arg<std::string>("name"));
//   table.add_async("save_app_config", save_app_config, inject::app,
//                   arg<AppConfig>("config"));
//   table.add_sync("plugin:window|minimize", minimize, inject::window<GtkWindowHandle>);
//
// Arguments are read in the row's order; the first one refused answers the
// invocation with the refusal text and the body does not run.
#include <asio.hpp>
#include <fmt/format.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lib/app.h"
#include "lib/bridge.h"
#include "types/json.h"
#include "types/read_value.h"

namespace mbl {

// What a body answers: a JSON result or an error text.
using CommandResult = std::expected<Json, std::string>;

// One invocation as the argument readers see it.
class CommandCall {
 public:
  CommandCall(std::string_view command, const Payload& payload, App& app,
              std::string_view window_label = {})
      : command_(command), payload_(payload), app_(app), window_label_(window_label) {}

  std::string_view command() const { return command_; }
  App& app() const { return app_; }
  std::string_view window_label() const { return window_label_; }

  // A required payload argument; the error is the whole refusal text.
  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found == nullptr) return std::unexpected(missing_key(key));
    auto value = read_value<T>(**found);
    if (!value) return std::unexpected(refusal(key, value.error()));
    return std::move(*value);
  }

  // An optional payload argument: a missing key and null are both absent.
  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found == nullptr || (*found)->is_null()) return std::optional<T>{};
    auto value = read_value<T>(**found);
    if (!value) return std::unexpected(refusal(key, value.error()));
    return std::optional<T>(std::move(*value));
  }

  // "invalid args `{key}` for command `{command}`: {reason}"
  std::string refusal(std::string_view key, std::string_view reason) const;

 private:
  // The value under `key`, nullptr when the key is missing, or the refusal
  // for a bytes payload.
  std::expected<const Json*, std::string> lookup(std::string_view key) const;
  std::string missing_key(std::string_view key) const;

  std::string_view command_;
  const Payload& payload_;
  App& app_;
  std::string_view window_label_;
};

// Argument specifications of a row.
template <class T>
struct RequiredArg {
  using value_type = T;
  std::string_view key;
  std::expected<T, std::string> read(const CommandCall& call) const {
    return call.required<T>(key);
  }
};

template <class T>
struct OptionalArg {
  using value_type = std::optional<T>;
  std::string_view key;
  std::expected<std::optional<T>, std::string> read(const CommandCall& call) const {
    return call.optional<T>(key);
  }
};

template <class T>
constexpr RequiredArg<T> arg(std::string_view key) {
  return {key};
}
template <class T>
constexpr OptionalArg<T> optional_arg(std::string_view key) {
  return {key};
}

// Injected arguments: taken from the invocation, never from the payload.
namespace inject {
struct App {
  using value_type = std::reference_wrapper<mbl::App>;
  std::expected<value_type, std::string> read(const CommandCall& call) const {
    return std::ref(call.app());
  }
};
// The application's one object of a feature's state class T.
template <class T>
struct State {
  using value_type = std::reference_wrapper<T>;
  std::expected<value_type, std::string> read(const CommandCall& call) const {
    return std::ref(call.app().services().get<T>());
  }
};
// The window whose page made the call, as the window class W of the shell
// that built it; refused when that window is gone.
template <class W>
struct CallingWindow {
  using value_type = std::shared_ptr<W>;
  std::expected<value_type, std::string> read(const CommandCall& call) const {
    auto window = std::dynamic_pointer_cast<W>(call.app().window(call.window_label()));
    if (!window) return std::unexpected(fmt::format("window {} not found", call.window_label()));
    return window;
  }
};
inline constexpr App app{};
template <class T>
inline constexpr State<T> state{};
template <class W = mbl::Window>
inline constexpr CallingWindow<W> window{};
}  // namespace inject

namespace detail {

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// A body's return value as the answer: nothing is null, an expected carries
// its error text through, anything else becomes its JSON value.
template <class R>
CommandResult to_result(R&& value) {
  using V = std::remove_cvref_t<R>;
  if constexpr (is_expected<V>::value) {
    if (!value) return std::unexpected(std::string(value.error()));
    if constexpr (std::is_void_v<typename V::value_type>) {
      return Json(nullptr);
    } else {
      return to_result(std::move(*value));
    }
  } else {
    return Json(std::forward<R>(value));
  }
}

// Reads every argument in order and stops at the first refusal.
template <class... Specs>
std::expected<std::tuple<typename Specs::value_type...>, std::string> read_args(
    const CommandCall& call, const Specs&... specs) {
  std::tuple<std::optional<typename Specs::value_type>...> slots;
  std::string refused;
  auto take = [&]<std::size_t I>(std::integral_constant<std::size_t, I>, const auto& argument) {
    auto value = argument.read(call);
    if (!value) {
      refused = std::move(value.error());
      return false;
    }
    std::get<I>(slots).emplace(std::move(*value));
    return true;
  };
  const auto take_all = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (take(std::integral_constant<std::size_t, I>{}, specs) && ...);
  };
  if (!take_all(std::index_sequence_for<Specs...>{})) return std::unexpected(std::move(refused));
  return std::apply(
      [](auto&... slot) { return std::tuple<typename Specs::value_type...>(std::move(*slot)...); },
      slots);
}

template <class Body, class... Specs>
CommandResult run_sync_body(const Body& body, const CommandCall& call, const Specs&... specs) {
  auto args = read_args(call, specs...);
  if (!args) return std::unexpected(std::move(args.error()));
  if constexpr (std::is_void_v<decltype(std::apply(body, std::move(*args)))>) {
    std::apply(body, std::move(*args));
    return Json(nullptr);
  } else {
    return to_result(std::apply(body, std::move(*args)));
  }
}

template <class Body, class... Specs>
asio::awaitable<CommandResult> run_async_body(Body body, const CommandCall& call, Specs... specs) {
  auto args = read_args(call, specs...);
  if (!args) co_return std::unexpected(std::move(args.error()));
  using Awaitable = decltype(std::apply(body, std::move(*args)));
  using R = typename Awaitable::value_type;
  if constexpr (std::is_void_v<R>) {
    co_await std::apply(body, std::move(*args));
    co_return Json(nullptr);
  } else {
    co_return to_result(co_await std::apply(body, std::move(*args)));
  }
}

}  // namespace detail

struct Command {
  using SyncHandler = std::function<CommandResult(const CommandCall&)>;
  using AsyncHandler = std::function<asio::awaitable<CommandResult>(const CommandCall&)>;
  SyncHandler sync;    // set for commands answered on the window thread
  AsyncHandler async;  // set for commands answered by their own task
};

class CommandTable {
 public:
  // A body called with the arguments in the row's order; it returns its
  // result (or nothing, or a result-or-error-text).
  template <class Body, class... Specs>
  void add_sync(std::string name, Body body, Specs... specs) {
    add(std::move(name), Command{[body = std::move(body), specs...](const CommandCall& call) {
                                   return detail::run_sync_body(body, call, specs...);
                                 },
                                 {}});
  }

  // A body that returns an awaitable of its result; it runs as a task.
  template <class Body, class... Specs>
  void add_async(std::string name, Body body, Specs... specs) {
    add(std::move(name), Command{{}, [body = std::move(body), specs...](const CommandCall& call) {
                                   return detail::run_async_body(body, call, specs...);
                                 }});
  }

  // The row of exactly that name (case-sensitive, whole name), or nullptr.
  const Command* find(std::string_view name) const;

 private:
  // A name registered twice is a programming error.
  void add(std::string name, Command command);

  std::map<std::string, Command, std::less<>> rows_;
};

// The program's table, built once from every module's rows.
const CommandTable& command_table();

// Dispatches one invocation through `table` (invoke_handler uses the
// program's table; tests pass tables of their own).
bool dispatch(const CommandTable& table, Invocation invocation);

}  // namespace mbl
