/*
 * Registers each extensions command in the command table. Each row pairs a command name with its
 * handler and with the arguments that handler takes, in the handler's parameter order.
 */
#include "extensions/extension_commands.h"

#include "extensions/extension_catalogue.h"
#include "extensions/extension_switches.h"
#include "extensions/git_clone.h"
#include "extensions/git_repair.h"
#include "extensions/zip_install.h"
#include "extensions/zip_verify.h"

namespace mbl {

void register_extensions_commands(CommandTable& table) {
  using Bytes = std::vector<std::uint8_t>;
  // inject::app stands in the place of the handler's App& parameter. Each arg gives the key of one
  // parameter: dirPath for dir_path, autoUpdate for auto_update.
  table.add_async("get_extensions", get_extensions, inject::app, arg<LocalBellItem>("version"));
  table.add_sync("toggle_extension_enable", toggle_extension_enable, inject::app,
                 arg<std::string>("id"), arg<bool>("enable"), arg<std::string>("dirPath"));
  table.add_sync("toggle_extension_auto_update", toggle_extension_auto_update, inject::app,
                 arg<std::string>("id"), arg<bool>("autoUpdate"), arg<std::string>("dirPath"));
  table.add_sync("delete_extension", delete_extension, inject::app, arg<std::string>("id"),
                 arg<std::string>("dirPath"));
  table.add_sync("open_extension_folder", open_extension_folder, inject::app,
                 arg<std::string>("scope"), arg<LocalBellItem>("version"));
  table.add_sync("open_specific_extension_folder", open_specific_extension_folder, inject::app,
                 arg<std::string>("dirPath"));
  // Unlike the other rows, this one injects no App; it takes only the zip path argument.
  table.add_sync("verify_extension_zip", verify_extension_zip, arg<std::string>("zipPath"));
  // The bytes rows take the file content as a byte vector instead of a path, and the install from
  // bytes also takes the file name.
  table.add_async("verify_extension_zip_from_bytes", verify_extension_zip_from_bytes, inject::app,
                  arg<Bytes>("bytes"));
  table.add_async("install_extension_zip", install_extension_zip, inject::app,
                  arg<std::string>("zipPath"), arg<std::string>("scope"),
                  arg<LocalBellItem>("version"));
  table.add_async("install_extension_zip_from_bytes", install_extension_zip_from_bytes, inject::app,
                  arg<Bytes>("bytes"), arg<std::string>("filename"), arg<std::string>("scope"),
                  arg<LocalBellItem>("version"));
  // branchOpt, and dirPath in the repair row, are optional_arg, so those parameters may be left
  // out.
  table.add_async("install_extension_git", install_extension_git, inject::app,
                  arg<std::string>("url"), optional_arg<std::string>("branchOpt"),
                  arg<std::string>("scope"), arg<LocalBellItem>("version"));
  table.add_async("repair_extension_git", repair_extension_git, inject::app, arg<std::string>("id"),
                  arg<std::string>("scope"), optional_arg<std::string>("dirPath"));
}

}  // namespace mbl
