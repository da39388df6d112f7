#pragma once
// The text that crosses the script message handler "mossbell" in each
// direction. The page posts {"cmd": name, "args": {...}} or, for a raw byte
// body, {"cmd": name, "bytes": "<base64>"}; the shell always replies with
// the JSON text of {"ok": true, "value": ...} or {"ok": false, "error": ...}.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/bridge.h"

namespace mbl::shell {

struct Message {
  std::string command;
  Payload payload;
};

// Reads one posted text. The error is the text the page is answered with.
std::expected<Message, std::string> parse_message(std::string_view text);

// `value_json` is compact JSON (the result); `error_json` is a JSON value
// (the program always sends a JSON string).
std::string reply_ok(std::string_view value_json);
std::string reply_error(std::string_view error_json);
// The same for an error text of the shell itself.
std::string reply_error_text(std::string_view text);

// Standard base64 (with padding) to bytes; nullopt on malformed input.
std::optional<Bytes> decode_base64(std::string_view text);

}  // namespace mbl::shell
