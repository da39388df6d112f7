#pragma once
// Reading a typed value out of a parsed JSON value, with the error texts of
// the program's reading rules ("invalid type: integer `1`, expected a
// boolean", ...). The command bridge reads every argument through this one
// entry; each record header adds its own specialisation.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "types/json.h"

namespace mbl {

template <class T>
std::expected<T, std::string> read_value(const Json& value);

template <>
std::expected<std::string, std::string> read_value<std::string>(const Json& value);
template <>
std::expected<bool, std::string> read_value<bool>(const Json& value);
template <>
std::expected<std::uint16_t, std::string> read_value<std::uint16_t>(const Json& value);
template <>
std::expected<std::int32_t, std::string> read_value<std::int32_t>(const Json& value);
template <>
std::expected<std::vector<std::string>, std::string> read_value<std::vector<std::string>>(
    const Json& value);
template <>
std::expected<std::vector<std::vector<std::string>>, std::string>
read_value<std::vector<std::vector<std::string>>>(const Json& value);
template <>
std::expected<std::vector<std::uint8_t>, std::string> read_value<std::vector<std::uint8_t>>(
    const Json& value);

// What a reading error says was found: "null", "boolean `true`",
// "integer `-1`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe_found(const Json& value);

}  // namespace mbl
