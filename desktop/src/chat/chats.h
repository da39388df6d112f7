#pragma once
// The chats of the default user: one folder per character under the chats
// folder, one JSON-lines file per conversation. The launcher lists, reads
// and deletes them; it never writes a chat.
#include <string>
#include <vector>

#include "types/manifest.h"
#include "types/results.h"
#include "userdata/flat_folder_commands.h"

namespace mbl {

// A list of CharacterChats records.
FileAnswer<Json> list_chats(App& app);
// A list of ChatMessage records in file order.
FileAnswer<Json> read_chat(App& app, std::string char_folder, std::string file_name);
// Best effort: every item is tried; one error line per refused or failed
// item, joined by "\n".
FileAnswer<void> delete_chats(App& app, std::vector<ChatDeleteItem> items);

}  // namespace mbl
