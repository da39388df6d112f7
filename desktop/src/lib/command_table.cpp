/*
 * Implements CommandCall's key lookup and refusal texts, and the name-to-row map of CommandTable.
 * Each refusal has the form "invalid args `key` for command `name`: reason".
 */
#include "lib/command_table.h"

#include <fmt/format.h>

#include "utils/crash.h"

namespace mbl {

std::string CommandCall::refusal(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

std::string CommandCall::missing_key(std::string_view key) const {
  return refusal(key, fmt::format("command {} missing required key {}", command_, key));
}

std::expected<const Json*, std::string> CommandCall::lookup(std::string_view key) const {
  // A bytes payload has no keys, so any keyed argument is refused.
  if (std::holds_alternative<Bytes>(payload_)) {
    return std::unexpected(refusal(
        key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command_, key)));
  }
  const Json& object = std::get<Json>(payload_);
  // A payload that is a JSON value but no object holds no keys.
  if (!object.is_object()) return nullptr;
  // nullptr makes required report a missing key and makes optional treat the argument as absent.
  auto it = object.find(std::string(key));
  if (it == object.end()) return nullptr;
  return &*it;
}

const Command* CommandTable::find(std::string_view name) const {
  // rows_ uses std::less<>, so a string_view is looked up without building a std::string.
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

void CommandTable::add(std::string name, Command command) {
  auto [it, inserted] = rows_.emplace(std::move(name), std::move(command));
  // emplace keeps the first row, and a duplicate name is reported through panic.
  if (!inserted) panic(fmt::format("command {} registered twice", it->first));
}

}  // namespace mbl
