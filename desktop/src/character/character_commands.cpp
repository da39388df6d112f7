/*
 * Registers the six character-card commands and read_local_file; each handler takes the injected
 * App first and then the named JSON arguments, in the order listed here.
 */
#include "character/character_commands.h"

#include "character/character_cards.h"

namespace mbl {

void register_character_commands(CommandTable& table) {
  table.add_async("list_character_card_pngs", list_character_card_pngs, inject::app);
  table.add_async("read_character_card_png", read_character_card_png, inject::app,
                  arg<std::string>("fileName"));
  table.add_async("import_character_card", import_character_card, inject::app,
                  arg<std::string>("sourcePath"));
  table.add_async("import_character_card_from_bytes", import_character_card_from_bytes,
                  inject::app, arg<Bytes>("bytes"), arg<std::string>("filename"));
  table.add_async("delete_character_cards", delete_character_cards, inject::app,
                  arg<std::vector<std::string>>("fileNames"));
  table.add_async("read_local_file", read_local_file, inject::app, arg<std::string>("path"));
}

}  // namespace mbl
