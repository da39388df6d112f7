/*
 * Turns a parse_json failure into std::runtime_error carrying the parser's message.
 */
#include "support/parsed_json.h"

#include <stdexcept>

#include "types/json_parse.h"

namespace mbl::testing {

Json parsed(std::string_view text) {
  auto value = parse_json(text);
  if (!value) throw std::runtime_error(value.error());
  return *value;
}

}  // namespace mbl::testing
