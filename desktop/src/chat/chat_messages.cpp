/*
 * Turns a chat file's text into messages: the text is cut at each newline, every trimmed non-empty
 * line is parsed as JSON without exceptions, and message_of keeps only objects with a non-empty
 * "mes". The small readers treat a missing key or a value of the wrong type as empty, false or
 * absent rather than as an error.
 */
#include "chat/chat_messages.h"

#include <algorithm>
#include <optional>
#include <string>

#include "types/json.h"
#include "utils/white_space.h"

namespace mbl {
namespace {

std::string text_or_empty(const Json& line, const char* key) {
  const auto it = line.find(key);
  return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_true(const Json& line, const char* key) {
  const auto it = line.find(key);
  return it != line.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> text_or_null(const Json& line, const char* key) {
  const auto it = line.find(key);
  if (it != line.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

// The message of one parsed line; none without text.
std::optional<ChatMessage> message_of(const Json& line) {
  // A header line (the first line of a chat file) has no "mes" and so
  // gives no message either.
  if (!line.is_object()) return std::nullopt;
  ChatMessage message{text_or_empty(line, "name"), text_or_empty(line, "mes"),
                      is_true(line, "is_user"), is_true(line, "is_system"),
                      text_or_null(line, "send_date")};
  if (message.mes.empty()) return std::nullopt;
  return message;
}

}  // namespace

std::vector<ChatMessage> chat_messages(std::string_view text) {
  std::vector<ChatMessage> messages;
  // The bound is <= so that a last line without a trailing newline is still read: for "a\nb" start
  // goes 0, 2, then 4 ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trim_white_space(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    // A parse failure gives a discarded value instead of throwing, so one bad line skips only
    // itself.
    const Json value = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) continue;
    if (auto message = message_of(value)) messages.push_back(std::move(*message));
  }
  return messages;
}

}  // namespace mbl
