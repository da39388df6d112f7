// Opening addresses and folders with the desktop's handlers.
#include <filesystem>

#include "platform/opener.h"
#include "shell/gtk/facilities.h"
#include "shell/navigation.h"

namespace mbl::shell {

namespace {

std::expected<void, std::string> open_url(const std::string& url) {
  // The check runs before any handler, and a refusal names the address.
  if (!opener_allows(url)) return std::unexpected("Not allowed to open url " + url);
  return platform::open_with_system(url);
}

// Shows the folder that holds the item.
std::expected<void, std::string> reveal_item_in_dir(const std::string& path) {
  std::error_code ec;
  // A relative path is resolved against the current directory; a failed resolution and a missing
  // item give the same error.
  std::filesystem::path item = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::exists(item, ec)) return std::unexpected("Path not found: " + path);
  // Only the containing folder is passed to the system handler.
  std::filesystem::path folder = item.has_parent_path() ? item.parent_path() : item;
  return platform::open_with_system(folder.string());
}

}  // namespace

void register_opener_facilities(CommandTable& table) {
  table.add_sync("plugin:opener|open_url", open_url, arg<std::string>("url"));
  table.add_sync("plugin:opener|reveal_item_in_dir", reveal_item_in_dir, arg<std::string>("path"));
}

}  // namespace mbl::shell
