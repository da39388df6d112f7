#pragma once
// A chat file's lines as the chat viewer shows them.
#include <string_view>
#include <vector>

#include "types/results.h"

namespace mbl {

// One message per line of JSON that carries text under "mes", in file
// order. Blank lines, malformed lines, lines without text and a first
// line without "mes" (the chat's header) give none. Lines end at "\n"; a
// "\r" before it is trimmed with the other white space.
std::vector<ChatMessage> chat_messages(std::string_view text);

}  // namespace mbl
