/*
 * Registers the three chat commands; each handler takes the injected App and then its named
 * arguments, in the order listed here.
 */
#include "chat/chat_commands.h"

#include "chat/chats.h"

namespace mbl {

void register_chat_commands(CommandTable& table) {
  table.add_async("list_chats", list_chats, inject::app);
  table.add_async("read_chat", read_chat, inject::app, arg<std::string>("charFolder"),
                  arg<std::string>("fileName"));
  table.add_async("delete_chats", delete_chats, inject::app,
                  arg<std::vector<ChatDeleteItem>>("items"));
}

}  // namespace mbl
