/*
 * Turns a posted text into a Message and builds the reply texts. parse_message requires a JSON
 * object with a string "cmd". It takes the payload from "bytes" (decoded from base64) or else from
 * "args"; "bytes" wins when both appear, and a message with neither gets an empty JSON object. The
 * reply builders splice the caller's JSON text in unparsed, so it must already be valid JSON.
 */
#include "shell/envelope.h"

#include <sodium.h>

namespace mbl::shell {

std::optional<Bytes> decode_base64(std::string_view text) {
  // An upper bound for the output: each 4 characters give at most 3 bytes, plus 3 spare. Example:
  // "QUJD" gets room for 6 bytes and decodes to 3.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // No characters are ignored, and decoding must reach the end of the text, so trailing text that
  // is not base64 is refused too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::expected<Message, std::string> parse_message(std::string_view text) {
  // A parse error yields a discarded value instead of throwing.
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected("malformed IPC message");
  auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string()) return std::unexpected("IPC message without a command name");

  Message message{cmd->get<std::string>(), Json::object()};
  if (auto bytes = doc.find("bytes"); bytes != doc.end()) {
    if (!bytes->is_string()) return std::unexpected("IPC byte body is not base64 text");
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return std::unexpected("IPC byte body is not base64 text");
    message.payload = std::move(*decoded);
  } else if (auto args = doc.find("args"); args != doc.end()) {
    // "args" is taken as it stands, of any JSON type. The readers in facility_args treat anything
    // but an object as having no keys.
    message.payload = std::move(*args);
  }
  return message;
}

std::string reply_ok(std::string_view value_json) {
  std::string out = R"({"ok":true,"value":)";
  out += value_json;
  out += '}';
  return out;
}

std::string reply_error(std::string_view error_json) {
  std::string out = R"({"ok":false,"error":)";
  out += error_json;
  out += '}';
  return out;
}

std::string reply_error_text(std::string_view text) {
  return reply_error(json_string(text));
}

}  // namespace mbl::shell
